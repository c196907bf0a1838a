// A process-wide object made on first use in static storage and never
// destroyed: the object server's shut-down runs after the static objects of
// the program are gone, and still finds it. Making it takes no memory
// beyond what its constructor takes.
#pragma once

#include <new>
#include <utility>

template <class T>
class NBaNeverDestroyed {
public:
    template <class... A>
    explicit NBaNeverDestroyed(A&&... arguments)
    {
        new (storage) T(std::forward<A>(arguments)...);
    }
    NBaNeverDestroyed(const NBaNeverDestroyed&) = delete;
    NBaNeverDestroyed& operator=(const NBaNeverDestroyed&) = delete;

    T& get() noexcept { return *std::launder(reinterpret_cast<T*>(storage)); }

private:
    alignas(T) unsigned char storage[sizeof(T)];
};
