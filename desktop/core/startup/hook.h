// A service of an upper module that the modules below it need: they cannot include the upper
// module's headers without a cycle, so the upper module fills the hook in when it is
// installed and the callers below reach it through the core. An empty hook is a wiring fault
// of the program, logged once per call and answered with an empty value.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace dorvik::desktop {

void ReportMissingHook(const char* name);

template <class Sig>
class Hook;

template <class R, class... A>
class Hook<R(A...)> {
  public:
    explicit Hook(const char* name) : name_(name) {}
    Hook& operator=(std::function<R(A...)> f) {
        fn_ = std::move(f);
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(fn_); }
    R operator()(A... args) const {
        if (!fn_) {
            ReportMissingHook(name_);
            if constexpr (!std::is_void_v<R>)
                return R{};
            else
                return;
        }
        return fn_(std::forward<A>(args)...);
    }

  private:
    const char* name_;
    std::function<R(A...)> fn_;
};

}  // namespace dorvik::desktop
