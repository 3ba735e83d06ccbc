// Bob Jenkins' lookup3 hash (public domain, 2006), the byte-wise form that
// gives the same values on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

// Two 32-bit hashes of `length` bytes. On entry *pc and *pb are the two
// initial values (the primary and the secondary); on return *pc holds the
// primary hash and *pb the secondary.
void hashlittle2(const void* key, std::size_t length, std::uint32_t* pc, std::uint32_t* pb);

// The primary hash alone, from one initial value.
std::uint32_t hashlittle(const void* key, std::size_t length, std::uint32_t initval);
