/*
 * The fake host's two prompts: each call is recorded first, then answered from the front of the
 * test's queue, so answers go out in the order the test pushed them.
 */
#include "support/fake_host.h"

namespace korvi::test {

MsgAnswer FakeHost::messageBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                               const std::string& title, std::optional<MsgAnswer> defaultAnswer)
{
    messages.push_back({text, buttons, icon, title, defaultAnswer});
    if (onMessage)
        onMessage(messages.back());
    if (buttons == MsgButtons::OK)
        return MsgAnswer::OK;
    // With the queue empty, Yes/No questions get No and other kinds with more than OK get Cancel.
    if (answers.empty())
        return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel
                   ? MsgAnswer::No
                   : MsgAnswer::Cancel;
    MsgAnswer a = answers.front();
    answers.pop_front();
    return a;
}

std::optional<std::string> FakeHost::inputBox(const std::string& prompt, const std::string&,
                                              const std::string&)
{
    prompts.push_back(prompt);
    if (inputs.empty())
        return std::nullopt;
    auto a = inputs.front();
    inputs.pop_front();
    return a;
}

} // namespace korvi::test
