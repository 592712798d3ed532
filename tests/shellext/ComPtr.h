#pragma once

#include <utility>

namespace ShellExtTest {

// Holds one reference to an interface pointer and releases it, the way a host
// keeps the objects a module hands out.
template <class T> class ComPtr
{
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_ptr = std::exchange(other.m_ptr, nullptr);
        }
        return *this;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    // For functions that hand out a new reference through void**.
    void** out()
    {
        reset();
        return reinterpret_cast<void**>(&m_ptr);
    }

    // Takes over a reference the caller owns.
    void attach(T* ptr)
    {
        reset();
        m_ptr = ptr;
    }

    void reset()
    {
        if (m_ptr)
            m_ptr->Release();
        m_ptr = nullptr;
    }

private:
    T* m_ptr = nullptr;
};

} // namespace ShellExtTest
