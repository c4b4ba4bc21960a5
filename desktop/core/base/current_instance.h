// The one object of a kind the program lives with (its connection, its user, its lists, the
// data module): it makes itself the current one while it lives, and the kind's accessor reads
// it. A newer one stands in until it goes; when the current one goes, none is left.
#pragma once

namespace dorvik::desktop {

template <class T>
class CurrentInstance {
  public:
    static T* Current() { return static_cast<T*>(current_); }

  protected:
    CurrentInstance() { current_ = this; }
    ~CurrentInstance() {
        if (current_ == this)
            current_ = nullptr;
    }

  private:
    static inline CurrentInstance* current_ = nullptr;
};

}  // namespace dorvik::desktop
