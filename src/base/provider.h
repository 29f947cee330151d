// One installed provider of a service.
//
// A subsystem that lower layers call without seeing it (or that the program
// may run without) is reached through one interface:
// a class of pure virtual operations. Provider<Interface> holds the one
// installed implementation. Until another is installed it holds the null
// object of that interface, so callers never meet a null pointer:
//
//   Sound().PlayUiSound(UiSound::kClick);                  // whoever is installed
//   Provider<SoundProvider>::Install(&mine);  // the subsystem's own provider
//   Provider<SoundProvider>::Install(nullptr);  // the null object again
//
// Each interface's header declares Provider<Interface>::Null() and a short
// accessor; its source defines the null object. Main thread only.
#pragma once

template <class Interface>
class Provider {
 public:
  static Interface& Get() { return installed_ ? *installed_ : Null(); }
  // A null pointer puts the null object back.
  static void Install(Interface* provider) { installed_ = provider == &Null() ? nullptr : provider; }
  static bool IsNull() { return installed_ == nullptr; }
  // The interface's null object: every operation does nothing or gives the
  // answer of a program without that subsystem.
  static Interface& Null();

 private:
  // Constant-initialised: nothing to set up before the first call.
  static inline Interface* installed_ = nullptr;
};
