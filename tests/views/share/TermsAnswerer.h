#pragma once

#include <functional>

class LinkSharingTermsDialog;
class QObject;

namespace ShareTest {

// Answers the partner's terms dialog the given way once it is open: a timer
// owned by owner looks for it while the dialog's own event loop runs.
void answerTerms(QObject* owner, std::function<void(LinkSharingTermsDialog*)> answer);

// The two answers a user can give.
void acceptTerms(LinkSharingTermsDialog* terms);
void closeTerms(LinkSharingTermsDialog* terms);

} // namespace ShareTest
