#pragma once
// A look at a row's folder (RepositoryReader::LookAside) that numbers the looks it is given and
// leaves the one numbered `unanswered` without an answer, as a disk that stops answering there:
// its work never begun, or, where `made`, made all the same (the disk stopped right after).
#include "core/git/reading/RepositoryReader.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tallix::test {

inline QCoro::Task<bool> lookAnswered(bool answered) {
    co_return answered;
}

struct UnansweredLook {
    int unanswered = 0;
    bool made = false;
    std::shared_ptr<int> given = std::make_shared<int>(0); // the looks given so far

    RepositoryReader::LookAside look() const {
        return [unanswered = unanswered, made = made, given = given](std::function<void()> work) {
            const bool answered = ++*given != unanswered;
            if (answered || made)
                work();
            return lookAnswered(answered);
        };
    }
    int looks() const { return *given; }
};

} // namespace tallix::test
