// Output files that never replace an input, replace nothing else without
// --force, and never leave a partial file behind.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Empty when `path` may be written; otherwise why not.
std::string CheckOutputPath(const std::string &path, const std::vector<std::string> &inputs, bool force);

// Writes through `write` into a temporary file in the target folder and
// renames it to `path` once complete; without `force` an existing `path` is
// never replaced, even one that appeared meanwhile. false with a reason, and
// no file left, when anything fails.
bool WriteOutputFile(const std::string &path, bool force, const std::function<bool(FILE *, std::string *)> &write,
                     std::string *reason);

// `input` with its extension (if any) replaced by `extension`, in `folder`
// when that is not empty.
std::string DefaultOutputPath(const std::string &input, const std::string &folder, const std::string &extension);
