#pragma once
// Runs a test body as an ordinary user. Permission bits do not stop the
// superuser, so a test of saving into a read-only folder switches its
// effective user to nobody when it runs as root, and back afterwards.

#include <unistd.h>

#include <functional>

// False (body not run) when root cannot become nobody.
inline bool AsUnprivilegedUser(const std::function<void()>& body) {
  if (geteuid() != 0) {
    body();
    return true;
  }
  if (setegid(65534) != 0) return false;
  if (seteuid(65534) != 0) {
    setegid(0);
    return false;
  }
  body();
  seteuid(0);
  setegid(0);
  return true;
}
