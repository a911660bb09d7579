/*
 * Stores strings with characters below 32 turned into blanks and hands them out by index.
 */
#include "model/TextList.h"

#include <new>

// The cleaned copy is finished before the list is touched, so a failed copy leaves the old strings
// as they were.
int TTextList::store(std::string_view text, int index) {
  try {
    std::string clean(text);
    for (char& c : clean) {
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    }
    if (index >= 0 && index < count()) {
      strings_[static_cast<size_t>(index)] = std::move(clean);
      return index;
    }
    strings_.push_back(std::move(clean));
    return count() - 1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

const std::string& TTextList::get(int index) const {
  static const std::string empty;
  if (index < 0 || index >= count()) return empty;
  return strings_[static_cast<size_t>(index)];
}
