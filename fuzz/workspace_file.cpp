// The workspace file as the program reads it from disk at start and writes it at close: the
// fuzzer's bytes are the file, read by its owners, written back whole and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "fuzz/WorkspaceOwners.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& folder = fuzz_support::fuzzFolder("workspace");
  const std::string path = workspacePath(folder.string());
  fuzz_support::writeFile(path, data, size);
  TWorkspaceOwners owners;
  if (!readWorkspaceFile(path, owners.readers())) __builtin_trap();
  const bool written =
      writeWorkspaceFile(path, {[&](FILE* file) { owners.lights.writeCameraSection(file); },
                                [&](FILE* file) { owners.catalogue.writeWorkspaceSections(file); },
                                [&](FILE* file) { owners.options.writeSection(file); }});
  if (!written) __builtin_trap();
  TWorkspaceOwners again;
  if (!readWorkspaceFile(path, again.readers())) __builtin_trap();
  return 0;
}
