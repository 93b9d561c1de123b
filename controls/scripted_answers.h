#pragma once
// Scripted answers for a modal dialog in tests: while one of these lives, the dialog's
// hook answers from the list, in order, and records every request; when the answers run
// out it answers as a cancel (a default Answer). The previous hook comes back when it
// goes out of scope.

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace korvi {

template <class Request, class Answer> class ScopedAnswers {
public:
    using Hook = std::function<Answer(const Request&)>;
    using SetHook = Hook (*)(Hook);

    ScopedAnswers(SetHook setHook, std::vector<Answer> answers)
        : setHook_(setHook), state_(std::make_shared<State>())
    {
        for (auto& a : answers)
            state_->answers.push_back(std::move(a));
        std::weak_ptr<State> weak = state_;
        previous_ = setHook_([weak](const Request& request) -> Answer {
            auto state = weak.lock();
            if (!state)
                return {};
            state->requests.push_back(request);
            if (state->answers.empty())
                return {};
            Answer answer = std::move(state->answers.front());
            state->answers.pop_front();
            return answer;
        });
    }
    ~ScopedAnswers() { setHook_(std::move(previous_)); }
    ScopedAnswers(const ScopedAnswers&) = delete;
    ScopedAnswers& operator=(const ScopedAnswers&) = delete;

    void push(Answer answer) { state_->answers.push_back(std::move(answer)); }
    const std::vector<Request>& requests() const { return state_->requests; }

private:
    struct State {
        std::deque<Answer> answers;
        std::vector<Request> requests;
    };
    SetHook setHook_;
    std::shared_ptr<State> state_;
    Hook previous_;
};

} // namespace korvi
