/*
 * Checks the shared PasswordEncoder singleton in four ways. Fixed plain and stored pairs must
 * encode and decode in both directions, and a wider set of scripts and lengths must round-trip.
 * Older one-byte-per-character Latin-1 forms and damaged stored text must still decode, and
 * threads that race to create the instance must all get the same one. Only the thread test deletes
 * the instance; the other cases just call instance() and leave it alive.
 */
#include "PasswordEncoder.h"

#include "CaseNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// One table row: name labels the generated case, and stored is the exact text that encode must
// produce for password.
struct StoredForm
{
    const char* name;
    QString password;
    QString stored;
};

class PasswordEncoderForms : public ::testing::TestWithParam<StoredForm>
{
};

} // namespace

// ASCII passwords keep the stored form they always had: one scrambled byte per
// character.
TEST_P(PasswordEncoderForms, EncodesToTheKnownStoredFormAndBack)
{
    // Both directions are checked, so any change to the stored form shows up here as a failure to
    // read passwords already saved.
    PasswordEncoder* encoder = PasswordEncoder::instance();
    EXPECT_EQ(encoder->encode(GetParam().password), GetParam().stored);
    EXPECT_EQ(encoder->decode(GetParam().stored), GetParam().password);
}

INSTANTIATE_TEST_SUITE_P(
    Ascii, PasswordEncoderForms,
    ::testing::Values(StoredForm{"Empty", "", ""}, StoredForm{"OneLetter", "a", "/A=="},
                      StoredForm{"LettersAndDigits", "secret123", "7vn46PzspqSm"},
                      StoredForm{"BlankAndPunctuation", "P@ss w0rd!", "zdzo6bnvp+TxtQ=="},
                      StoredForm{"Hangul", "비밀", "diUfcSkY"}),
    ParceloraTest::ByNameMember());

TEST(PasswordEncoder, EveryCharacterSurvivesTheRoundTrip)
{
    PasswordEncoder* encoder = PasswordEncoder::instance();
    for (const QString& password :
         {QString("pässwörd"), QString("비밀번호"), QString("パスワード"), QString("пароль"),
          QString::fromUtf8("key \xF0\x9F\x94\x91 emoji"), QString(300, QChar('x')),
          QString("tab\tand\nnewline")}) {
        const QString stored = encoder->encode(password);
        // Every sample, including 300 repeated letters and tab and newline characters, must come
        // out different from its plain text.
        EXPECT_NE(stored, password);
        EXPECT_EQ(encoder->decode(stored), password) << password.toStdString();
    }
}

TEST(PasswordEncoder, ReadsTheOneBytePerCharacterFormOfLatin1Passwords)
{
    PasswordEncoder* encoder = PasswordEncoder::instance();
    EXPECT_EQ(encoder->decode("dA=="), QString::fromLatin1("\xe9"));
    EXPECT_EQ(encoder->decode("7Xjo6e5u5fI="), QString("pässwörd"));
}

TEST(PasswordEncoder, DecodesDamagedTextLeniently)
{
    PasswordEncoder* encoder = PasswordEncoder::instance();
    // A stray '*' and a line break inside the text are skipped, and so are extra trailing '='
    // signs, giving the same password as the clean form in the table; text with nothing usable
    // decodes to an empty string.
    EXPECT_EQ(encoder->decode("7vn4*6Pzs\npqSm"), QString("secret123"));
    EXPECT_EQ(encoder->decode("7vn46PzspqSm===="), QString("secret123"));
    EXPECT_EQ(encoder->decode("!!!"), QString());
}

// Core task threads store passwords too (a new device registration saved on
// a task's event thread): threads that ask for the encoder at once share one.
TEST(PasswordEncoder, ThreadsAskingAtOnceShareOneInstance)
{
    // There are fifty rounds, each starting from a deleted instance, so the first instance() call
    // of a round has to create it while seven other threads are asking too.
    for (int round = 0; round < 50; ++round) {
        PasswordEncoder::deleteInstance();
        std::atomic<bool> go{false};
        std::vector<PasswordEncoder*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&go, &seen, i] {
                // Each thread spins until go is set, so all eight are running before any of them
                // calls instance(), which widens the race.
                while (!go.load())
                    std::this_thread::yield();
                seen[i] = PasswordEncoder::instance();
            });
        }
        go.store(true);
        for (std::thread& thread : threads)
            thread.join();
        // Every pointer recorded must equal the instance that survives; the ASSERT stops at the
        // first bad round and names it.
        for (PasswordEncoder* encoder : seen)
            ASSERT_EQ(encoder, PasswordEncoder::instance()) << "round " << round;
    }
}
