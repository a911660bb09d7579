// Drives the reader of a save's journal from arbitrary bytes: whatever it takes must be
// written back to the same text, and read again to the same journal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/SaveRecovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::TSaveJournal journal;
  if (!platform::readSaveJournal({data, size}, journal)) return 0;
  const std::string text = platform::journalText(journal);
  if (text != std::string(reinterpret_cast<const char*>(data), size)) __builtin_trap();
  platform::TSaveJournal again;
  if (!platform::readSaveJournal({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                 again) ||
      again.parts.size() != journal.parts.size() || again.copies != journal.copies) {
    __builtin_trap();
  }
  return 0;
}
