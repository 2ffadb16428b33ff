// Calls an operation of an engine-interface object by its slot number, the
// way a host built apart with another compiler sees the object: the first
// word of the object points to its table of operations, slot n holds the
// code of operation n.
//
// Calling conventions of the 32-bit Windows C++ ABI: a member function is
// thiscall (the object in ECX, arguments on the stack, the callee pops them);
// a variadic member function is cdecl with the object as the first stack
// argument (the caller pops).
#pragma once

#if !defined(_WIN32) || defined(_WIN64)
#error "raw slot calls are written for the 32-bit Windows ABI"
#endif

template <typename R, typename... Args>
using ThiscallSlot = R(__attribute__((thiscall)) *)(void* object, Args...);

template <typename R>
using CdeclVariadicSlot = R(__attribute__((cdecl)) *)(void* object, const char* format, ...);

// The code in slot `slot` of `object`'s table.
inline void* SlotCode(void* object, int slot) {
  void* const* table = *static_cast<void* const* const*>(object);
  return table[slot];
}

template <typename R, typename... Args>
R CallSlot(void* object, int slot, Args... args) {
  return reinterpret_cast<ThiscallSlot<R, Args...>>(SlotCode(object, slot))(object, args...);
}

template <typename R, typename... Args>
R CallVariadicSlot(void* object, int slot, const char* format, Args... args) {
  return reinterpret_cast<CdeclVariadicSlot<R>>(SlotCode(object, slot))(object, format, args...);
}
