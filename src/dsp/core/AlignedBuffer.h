#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace dsp
{
/** Allocator giving 64-byte aligned storage, so SIMD loops and the FFT can use it directly. */
template <typename T>
struct AlignedAllocator
{
    using value_type = T;
    static constexpr std::align_val_t alignment { 64 };

    AlignedAllocator() noexcept = default;
    template <typename U>
    AlignedAllocator (const AlignedAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t n) { return static_cast<T*> (::operator new (n * sizeof (T), alignment)); }
    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, alignment); }

    template <typename U>
    bool operator== (const AlignedAllocator<U>&) const noexcept
    {
        return true;
    }
};

/** A float vector whose data is 64-byte aligned. */
using AlignedFloats = std::vector<float, AlignedAllocator<float>>;
} // namespace dsp
