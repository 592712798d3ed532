#pragma once

#include "velkaro/transfer/FileIdentity.h"
#include "velkaro/transfer/NotedFile.h"
#include "velkaro/transport/OpenFile.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Velkaro {

// The download folder as one download uses it: every file operation of the
// download goes through here. A name is resolved beneath the folder without
// following a symbolic link in any of its parts, so that no name given by a
// sender, and no folder swapped for a link meanwhile, reaches outside it; the
// folder itself may be a link. Names are relative, "/" separated, in the
// system's form.
//
// The folder knows which files the download made (or took over from its
// record): by their identity, not by name, since a name may lead to another
// download's file by now. Only those are written to again, cut back, moved
// into place or removed. While it holds such a file it holds a lock on it
// (an open file description lock, which the system lets go when the process
// ends), so that no other download, here or in another process, takes it
// up, cuts it or removes it: a write lock on the description the file is
// written through, or, once the file is whole and only waits for the folder,
// a read lock on one that only reads. As bytes are written it notes what
// they show (see StretchHasher), so that a later run can know them again
// (see written).
class ReceiveFolder
{
public:
    // What a regular file holds.
    struct Facts
    {
        std::uint64_t size = 0;
        int time = 0;
        std::int64_t timeNs = 0;
        // When its bytes or facts last changed (which no one can set back).
        std::int64_t changeNs = 0;
        FileIdentity identity;
    };
    // What an earlier run of the download is proven to have written of a
    // file found (see judge), in the two kinds of answer there are, each for
    // its own use. A prefix: the file's bytes from the first one up to
    // length, which a download may go on from (0: an empty file, taken with
    // nothing in it).
    struct ProvenPrefix
    {
        std::uint64_t length = 0;
    };
    // The whole file: every byte of it up to its size, which alone lets a
    // download remove it.
    struct ProvenWhole
    {
        std::uint64_t size = 0;
    };
    // For a pass of looks at many names one after another (as a state
    // exchange looks at every file): the folder of the last name looked at,
    // opened beneath the download folder once for all the names in it. Only
    // ever looked through, never written through, and dropped once the pass
    // is over: a folder may be moved outside meanwhile (see place).
    class Looks
    {
    public:
        Looks() = default;
        ~Looks() { clear(); }
        Looks(const Looks&) = delete;
        Looks& operator=(const Looks&) = delete;
        // The next look opens its folder anew.
        void clear();

    private:
        friend class ReceiveFolder;
        std::string m_folder;
        int m_fd = -1;
    };
    // Told of each stretch of a file's bytes completed as they are written,
    // with where it begins.
    using StretchDone = std::function<void(std::uint64_t start, const NotedFile::Stretch&)>;

    ReceiveFolder() = default;
    ~ReceiveFolder();
    ReceiveFolder(const ReceiveFolder&) = delete;
    ReceiveFolder& operator=(const ReceiveFolder&) = delete;

    // Opens the folder at path (links followed); false when it is no
    // folder.
    bool open(const std::string& path);
    // The folder's path with every link resolved.
    const std::string& canonicalPath() const { return m_canonical; }

    // Makes the file name anew, and the missing folders of its name, as this
    // download's: a descriptor for writing, or -1 with errno (EEXIST: a file
    // is there, or another download took it up as it was made; ELOOP or
    // ENOTDIR: a link or a file stands where a folder of the name should
    // be).
    int create(const std::string& name, FileIdentity* identity = nullptr);
    // A descriptor for writing the file this download made at name; -1 when
    // it has none there (ESTALE: another file stands there now).
    int openOwn(const std::string& name) const;
    // What tells the folder of bytes written through a descriptor of create
    // or openOwn, as they are written; done hears of every stretch they
    // complete, the last one, short or not, once the file holds size bytes
    // (0: not known). Empty when the download has no file at name.
    WriteWatch watch(const std::string& name, std::uint64_t size, StretchDone done) const;
    // Whether the file this download made is at name, and what it holds.
    bool ownFacts(const std::string& name, Facts& facts) const;
    // The file this download made at name (not looked at on disk).
    std::optional<FileIdentity> made(const std::string& name) const;
    // What this download noted of the file it made at name: the stretches
    // seen written, the last as far as it was seen or, with through, up to
    // there (what was not seen is read).
    std::optional<NotedFile> noted(const std::string& name, std::uint64_t through = 0) const;
    // Cuts what the file this download made at name holds beyond length;
    // false when it cannot (nothing of another file is ever cut).
    bool cutBack(const std::string& name, std::uint64_t length);
    // Removes the file this download made at name, if it is still there.
    void removeOwn(const std::string& name);
    // The file this download made at name stays where it is, no longer
    // written, cut or removed by it.
    void release(const std::string& name) const;
    // The names of the files this download made that are still its own.
    std::vector<std::string> ownNames() const;

    // Reads that prove a file an earlier run's (see judge) are given up
    // between two of their pieces once stop says so, and none begins after
    // that: a drive read slowly holds a cancel no longer than one piece.
    // Set while nothing is judged.
    void stopReadingWhen(std::function<bool()> stop);
    // Whether a read was given up so: files judged since may be left
    // undecided (see written, adopt, removeWhole, isPlaced).
    bool readingStopped() const { return m_stopped.load(); }

    // The bytes of the file at name that an earlier run of the download
    // wrote, by what it noted of it (see judge); none when the file there is
    // someone else's (held, when given, tells whether that is because
    // another download holds it; see the class comment). Only looked at.
    // Left undecided by a read given up: as many as were proven by then
    // (maybe none).
    std::optional<ProvenPrefix> written(const std::string& name, const NotedFile& noted,
                                        Facts& facts, bool* held = nullptr) const;
    // Takes the file at name as this download's when an earlier run of it
    // wrote it (see written), cut back to the bytes vouched for; never once
    // reading is stopped, when that may have left it undecided.
    bool adopt(const std::string& name, const NotedFile& noted);
    // What removeWhole did with a file.
    enum class Removal
    {
        // Proven whole, and removed.
        Removed,
        // Proven the download's only in part (an empty file included): it
        // stays, and so must what names it.
        Kept,
        // Not the download's (or not there): left to whoever it is.
        NotOwn,
        // A read given up left it undecided: it stays as it is.
        Undecided,
    };
    // Removes the file at name when an earlier run is proven to have written
    // the whole of it (see ProvenWhole); nothing is ever cut. judged, when
    // given, is told what the file judged held, and proven how many of its
    // first bytes were proven the download's.
    Removal removeWhole(const std::string& name, const NotedFile& noted, Facts* judged = nullptr,
                        std::uint64_t* proven = nullptr);
    // What isPlaced finds of a file an earlier run put in place.
    enum class Placement
    {
        // Not the one noted, not whole, or left undecided by a read given up.
        None,
        // The one noted, whole (size bytes).
        Placed,
        // The same, its bytes all read back as noted, and its time not the
        // one asked for: a run killed between the move and setting the time
        // left the time it was written at.
        TimeLost,
    };
    // Whether the file at name is the one noted, put in place whole (size
    // bytes) by an earlier run (see judge), and what it holds. With a time
    // (0: none), a file whose time is not that one, as the file system keeps
    // times, is read back whole as well, whatever its identity says, to tell
    // the sender's bytes with a time lost from a file changed since. What is
    // found is kept while the file stays as it is: asked again, the file is
    // not read again.
    Placement isPlaced(const std::string& name, const NotedFile& noted, std::uint64_t size,
                       int time, Facts& facts) const;
    // Whether a file system of the type given (as statfs gives it) keeps the
    // number (inode) of each of its files for as long as the file lives.
    static bool keepsFileNumbers(long type);
    // Whether two modification times are the same as the folder's file
    // system keeps times: FAT keeps them in 2-second steps.
    bool sameTime(int a, int b) const;

    // Told, where a move cannot refuse to replace (see place), just before
    // an empty file is made to claim the name (made: null), and once it is
    // (made: what it holds), so that a run killed before the move over it
    // leaves its word on whose the empty file is (see placeClaimed).
    using Claiming = std::function<void(const Facts* made)>;
    // Moves the file this download made at from to the name to, when it
    // holds size bytes: never over what is there unless replace; then gives
    // it times, when there are any. 0, NotWhole, or the system's error
    // (EEXIST: something is at to; ENOENT: the download has no file at
    // from). held: what the file held as it was looked at before the move.
    // Where the folder can neither refuse to replace on a move nor give a
    // file a second name, an empty file claims the name first, and only it
    // is replaced; claiming hears of it.
    static constexpr int NotWhole = -1;
    int place(const std::string& from, const std::string& to, std::uint64_t size, Facts& held,
              bool replace, const struct timespec* times = nullptr,
              const Claiming& claiming = nullptr);
    // What a run noted as it claimed a name (see Claiming): the clock's
    // seconds just before the empty file was made, and the empty file as
    // made, when that was noted.
    struct Claim
    {
        std::int64_t since = 0;
        std::optional<Facts> made;
    };
    // Completes the move into place of a run killed between claiming to and
    // moving from over it: when from holds the file noted, proven whole
    // (size bytes, see judge), and to is still the empty file claimed, as
    // claim tells, and nobody holds it. Then gives it times, when there are
    // any. held: what the file held as it was looked at before the move.
    bool placeClaimed(const std::string& from, const std::string& to, const NotedFile& noted,
                      std::uint64_t size, const Claim& claim, Facts& held,
                      const struct timespec* times = nullptr);
    // Whether the file identified (one this download made) is at name, and
    // what it holds.
    bool isAt(const std::string& name, const FileIdentity& identity, Facts& facts,
              Looks* looks = nullptr) const;
    // Gives the file identified (one this download made) at name the times;
    // false when it is not there.
    bool setTimes(const std::string& name, const FileIdentity& identity,
                  const struct timespec times[2]) const;

    // Facts of the regular file at name; false when there is none.
    bool facts(const std::string& name, Facts& facts, Looks* looks = nullptr) const;
    // Whether anything is at name, or a link or file blocks a folder of it.
    bool exists(const std::string& name) const;
    // Whether name is one that a download gives its files: relative, and
    // no part of it empty, "." or "..".
    static bool isPlainName(const std::string& name);
    // Whether the first parts of name, up to the folder part of length
    // prefix (a position just after a "/"), are all folders and no links;
    // false with errno (ENOTDIR or ELOOP: a file or a link stands in the
    // way; ENAMETOOLONG: the name is longer than the system takes).
    bool isFolderPath(const std::string& name, std::size_t prefix) const;

    // For tests: identities as a file system shows them that numbers its
    // files anew at each mount, or keeps no birth times. Set while no
    // download runs; empty: as read.
    static void setIdentityView(std::function<void(FileIdentity&)> view);
    // For tests: the type of the file system the files are on (as statfs
    // gives it), as the view makes it. Set while no download runs; empty: as
    // read.
    static void setFileSystemView(std::function<void(long& type)> view);

private:
    class Descriptor;
    struct OwnFile;
    // How a file is opened to be judged.
    enum class Hold
    {
        // A look: a file that another download holds is its own.
        Look,
        // The same, and the lock is taken, to be kept while it is used.
        Take,
        // A file in place: nobody holds it.
        Placed,
    };

    // The folder holding name's last part (left in leaf), opened beneath the
    // folder; -1 with errno. owned keeps a descriptor it opened.
    int parentOf(const std::string& name, std::string& leaf, Descriptor& owned) const;
    bool makeFolders(const std::string& name) const;
    std::shared_ptr<OwnFile> ownFile(const std::string& name) const;
    // With own's mutex held: own, at name, held for writing again (see
    // holdWhole); false when another download took it meanwhile.
    bool holdWritable(OwnFile& own, const std::string& name) const;
    // With own's mutex held: own, whole and waiting to be placed, held
    // through a descriptor that only reads from now on.
    void holdWhole(OwnFile& own, const std::string& name) const;
    // What judge proves, of either kind; neither when the file is someone
    // else's. A whole file is proven as far as its size.
    struct Proof
    {
        std::optional<ProvenPrefix> prefix;
        std::optional<ProvenWhole> whole;
        // False when a read given up left the answer open: the prefix is
        // then as far as the stretches were found to agree, and nothing is
        // proven whole.
        bool decided = true;
        // Every byte was read back and agrees with the stretches noted (see
        // judge's readBack).
        bool asNoted = false;
        // Someone else's because another download holds it (see Hold).
        bool heldElsewhere = false;

        // Whether the file is proven to hold size bytes, all the
        // download's: an empty file too, where nothing was to be in it.
        bool holdsWhole(std::uint64_t size) const
        {
            return decided &&
                   (whole ? whole->size == size : size == 0 && prefix && prefix->length == 0);
        }
    };
    // Opens the file at name to be judged as hold says and judges it; the
    // file stays open in file.
    // With a time (0: none), a file whose time is not that one is read back
    // whole, also where the identity decides (see Proof::asNoted).
    Proof judgeAt(const std::string& name, const NotedFile& noted, Hold hold, Descriptor& file,
                  Facts& facts, int time = 0) const;
    // The one rule by which bytes found in the folder are known as the
    // download's own, for the file open as fd (found: its facts), by what an
    // earlier run noted of the file it wrote at that name. (A file another
    // download holds is that download's before any of this: see Hold.)
    // - Where the file system tells files apart (the same device, a birth
    //   time on both, and a file system that keeps each file's number for
    //   as long as the file lives), the identity decides: another file is
    //   someone else's whatever its bytes; the very file made is the
    //   download's, all of it. Its bytes are gone on from (goneOn) only
    //   while the last stretch noted of them still holds what was noted: a
    //   file written over in place, as a copy over it does, is the user's.
    // - Where it cannot (no birth time, a device number changed by a remount,
    //   numbers made anew at each mount, as FAT does), or the file made is
    //   not known, a byte is the download's only as far as the stretches
    //   noted as it was written vouch for every byte before it, checked from
    //   the first one, up to the first stretch that does not agree; the file
    //   is proven whole only where they vouch for every byte up to its size.
    //   An empty file holds no byte to vouch for: it is taken with nothing in
    //   it (a run killed between making it and noting which file it is), but
    //   not proven whole: anyone's empty file looks the same.
    // With readBack the bytes are read back also where the identity
    // decides, and the proof says whether every one is as noted.
    // proven: how far the stretches were found to agree by an earlier judge
    // of the file as it is, whose read was given up; the read goes on from
    // there, and proven tells how far it came.
    Proof judge(int fd, const Facts& found, const NotedFile& noted, bool goneOn, bool readBack,
                std::uint64_t& proven) const;
    // Whether reads are to be given up (see stopReadingWhen).
    bool stopping() const;

    int m_fd = -1;
    std::string m_canonical;
    // See sameTime.
    int m_timeStep = 1;
    // Whether the folder's file system keeps its files' numbers (see judge).
    bool m_numbersLast = false;
    mutable std::mutex m_mutex;
    // Files this download made and still writes, by name.
    // (A file found replaced is forgotten by a mere look.)
    mutable std::unordered_map<std::string, std::shared_ptr<OwnFile>> m_own;
    // What judging files found, while they stay as they were: a file is
    // judged for its size, its name and its adoption in turn, and its bytes
    // may be many.
    struct Judged
    {
        FileIdentity identity;
        std::uint64_t size = 0;
        std::int64_t changeNs = 0;
        NotedFile noted;
        bool goneOn = false;
        bool readBack = false;
        Proof proof;
        std::uint64_t proven = 0;
    };
    mutable std::unordered_map<std::string, Judged> m_judged;
    std::function<bool()> m_stop;
    mutable std::atomic<bool> m_stopped{false};
};

} // namespace Velkaro
