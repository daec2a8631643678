#pragma once

// True in a build with AddressSanitizer or ThreadSanitizer (g++ defines the
// macros, clang answers __has_feature), where every draw is many times
// slower: tests whose draws are many there take smaller ones that show the
// same behaviour.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool underSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool underSanitizers = true;
#else
inline constexpr bool underSanitizers = false;
#endif
#else
inline constexpr bool underSanitizers = false;
#endif
