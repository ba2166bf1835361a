#pragma once
// The documents that messages point to: where a package user has them (the Debian package
// installs docs/*.md in /usr/share/doc/rimtor) and where they are in a source tree. Written out
// whole, so that the package test can find every path the program names.
inline constexpr const char* kWheelsDoc = "/usr/share/doc/rimtor/wheels.md, or docs/wheels.md in the source";
inline constexpr const char* kLinuxProtonDoc =
    "/usr/share/doc/rimtor/linux-proton.md, or docs/linux-proton.md in the source";
