#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace veltrana {

// A process-wide text sink that may be replaced on one thread while another
// thread calls it. A call works on the function installed when it started:
// replacing the hook never waits for a running call, and the old function
// stays alive until that call returns.
class DiagnosticHook {
public:
    using Function = std::function<void(std::string_view)>;

    // Replaces the installed function; an empty function removes it.
    void install(Function function) {
        std::shared_ptr<const Function> next =
            function ? std::make_shared<const Function>(std::move(function)) : nullptr;
        std::shared_ptr<const Function> previous;
        {
            std::lock_guard lock(mutex_);
            previous = std::exchange(function_, std::move(next));
        }
        // `previous` is released here, outside the lock: its captures may
        // own objects whose destruction must not run under our mutex.
    }

    void clear() { install(nullptr); }

    bool isInstalled() const {
        std::lock_guard lock(mutex_);
        return function_ != nullptr;
    }

    // Hands the text to the installed function, if any.
    void operator()(std::string_view text) const {
        std::shared_ptr<const Function> current;
        {
            std::lock_guard lock(mutex_);
            current = function_;
        }
        if (current) (*current)(text);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Function> function_;
};

}  // namespace veltrana
