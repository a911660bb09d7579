// The ".sps" state file: the three sequences, the selected one and the figures.
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/ByteCursor.h"
#include "model/TokenLine.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "sequencer/Sequencer.h"

namespace {

namespace m = sequencer_messages;

// A node, then its children: each sibling list is written last sibling first, and each node
// before its children.
void writeNodes(FILE* file, const TSequenceNode& root, const TFileCatalogue* catalogue) {
  // A work list on the heap stands in for recursion, so a deep tree does not use up the call
  // stack. A list task expands into one task for each sibling.
  struct Task {
    const TSequenceNode* node;
    bool list;  // the whole sibling list starting at node, else node's own line
  };
  std::vector<Task> tasks{{&root, false}};
  std::vector<const TSequenceNode*> siblings;
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    if (task.list) {
      siblings.clear();
      for (const TSequenceNode* s = task.node; s; s = s->nextSibling) siblings.push_back(s);
      // Popped in the order: last sibling, its children, ..., first sibling, its children.
      for (const TSequenceNode* s : siblings) tasks.push_back({s, false});
      continue;
    }
    const TSequenceNode& n = *task.node;
    // A missing parent or sibling is written as 0, which the reader takes as no next sibling.
    std::fprintf(file, "N %d %d %d %d %d %d\n", n.type, n.parent ? n.parent->id : 0,
                 n.nextSibling ? n.nextSibling->id : 0, n.id, n.a, n.b);
    // Animations go out by display name, and the reader looks them up in its own catalogue. The
    // lines carry no slot number: the reader fills the slots from 0 in the order the lines arrive.
    if (n.type == TSequenceNode::kAction && catalogue) {
      for (const int slot : n.slots) {
        if (slot < 0) continue;
        const std::string name = catalogue->displayName(slot);
        if (!name.empty()) std::fprintf(file, "A %s\n", name.c_str());
      }
    }
    // The child list goes on top of the siblings still waiting, so a node's whole subtree is
    // written before the sibling in front of it.
    if (n.firstChild) tasks.push_back({n.firstChild, true});
  }
}

// The cast to unsigned char is needed because tolower is undefined for negative char values.
std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Animation entries by display name, the first of each name, without regard to case.
class TAnimationNames {
 public:
  // Keeps only the pointer. With a null catalogue every lookup gives -1, so the first "A" line
  // ends the read.
  explicit TAnimationNames(const TFileCatalogue* catalogue) : catalogue_(catalogue) {}
  int find(std::string_view name) {
    if (!catalogue_) return -1;
    // The catalogue is scanned on the first lookup, so a state file without "A" lines does not pay
    // for it.
    if (!built_) {
      built_ = true;
      for (int i = 0; i < catalogue_->entryCount(); ++i) {
        const TCatalogueEntry* e = catalogue_->entry(i);
        if (!e || (e->kind() != TCatalogueEntry::kKindSkill &&
                   e->kind() != TCatalogueEntry::kKindKeyframe)) {
          continue;
        }
        // emplace leaves an existing key alone, which is what makes the first entry of a name win.
        names_.emplace(lowerCase(catalogue_->displayName(i)), i);
      }
    }
    const auto found = names_.find(lowerCase(name));
    return found != names_.end() ? found->second : -1;
  }

 private:
  const TFileCatalogue* catalogue_;
  bool built_ = false;
  std::unordered_map<std::string, int> names_;
};

}  // namespace

void TSequencer::writeState(FILE* file) {
  std::fprintf(file, "TavorinSPS 1\n");
  const TFileCatalogue* catalogue = stage_ ? stage_->actionCatalogue() : nullptr;
  for (auto& s : sequences_) {
    std::fprintf(file, "|Start\n");
    writeNodes(file, *s->root(), catalogue);
    std::fprintf(file, "|End\n");
    s->modified = false;
  }
  std::fprintf(file, "Selected %d\n", selected);
  if (stage_) stage_->writeFigureRecords(file);
}

TSequencerMessage TSequencer::writeState(const std::string& path) {
  TSequencerMessage result;
  result.caption = m::kWriteState;
  platform::TAtomicFile out;
  if (!out.open(path, false)) {
    result.text = m::kOpenOutput;
    return result;
  }
  const bool wasModified = AnyModified();
  std::vector<bool> flags;
  for (const auto& s : sequences_) flags.push_back(s->modified);
  writeState(out.file());
  if (!out.commit()) {
    // Nothing was saved: the sequences are still unsaved.
    for (int i = 0; i < kSequences && wasModified; ++i) {
      sequences_[i]->modified = flags[static_cast<size_t>(i)];
    }
    result.text = m::kWrite;
  }
  return result;
}

TSequencerMessage TSequencer::readState(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (const char* message = platform::readFileOrMessage(
          platform::findCaseInsensitive(path), kStateFileBound, bytes, m::kOpen, m::kUnexpected)) {
    TSequencerMessage result;
    result.text = message;
    result.caption = m::kReadState;
    return result;
  }
  return readState(std::span<const uint8_t>(bytes));
}

TSequencerMessage TSequencer::readState(std::span<const uint8_t> bytes) {
  TSequencerMessage result;
  result.caption = m::kReadState;
  // Every failure has a text: an empty one would read as a complete read.
  auto fail = [&result](const char* text) {
    result.text = text && *text ? text : m::kUnexpected;
    return result;
  };
  // The trees are replaced: no run may stay on a node of them.
  haltForEdit();

  TByteCursor text(bytes);
  TTokenLine tokens;
  int count = tokens.readNonEmptyLine(text, ' ');
  if (count < 2 || !platform::equalsNoCase(tokens.token(0), "TavorinSPS")) {
    return fail(m::kNotState);
  }
  TAnimationNames names(stage_ ? stage_->actionCatalogue() : nullptr);
  int started = 0;
  TSequence* open = nullptr;
  TSequenceNode* last = nullptr;  // the node the "A" lines belong to
  size_t slot = 0;
  std::unordered_map<int, TSequenceNode*> ids;
  for (;;) {
    count = tokens.readNonEmptyLine(text, ' ');
    if (count < 0) return fail(m::kUnexpected);
    const char* keyword = tokens.token(0);
    if (platform::equalsNoCase(keyword, "|Start")) {
      if (started >= kSequences) return fail(m::kUnexpected);
      selected = started;
      open = &sequence(started++);
      open->clear();
      ids.clear();
      ids[1] = open->root();
      last = nullptr;
    } else if (open && count >= 7 && platform::equalsNoCase(keyword, "N")) {
      const int type = tokens.tokenInt(1);
      const int parentId = tokens.tokenInt(2);
      const int nextId = tokens.tokenInt(3);
      const int id = tokens.tokenInt(4);
      last = nullptr;
      if (type == TSequenceNode::kRoot) continue;
      // Ids come from the file: one node per id, and links that keep a tree.
      if (ids.count(id)) return fail(m::kUnexpected);
      TSequenceNode* node = open->makeNode();
      node->id = id;
      node->setType(type, false);
      if (node->type == TSequenceNode::kLoopN || node->type == TSequenceNode::kRandomLoop) {
        node->a = node->type == TSequenceNode::kRandomLoop ? tokens.tokenInt(5) : 0;
        node->b = tokens.tokenInt(6);
        node->relabel();
      }
      ids[id] = node;
      last = node;
      slot = 0;
      const auto parent = ids.find(parentId);
      if (parent == ids.end()) continue;  // adds nothing
      TSequenceNode* next = nullptr;
      if (nextId != 0) {
        const auto sibling = ids.find(nextId);
        if (sibling != ids.end()) next = sibling->second;
      }
      // The next sibling can only be the parent's first child so far; anything else would
      // reach a node twice or close a circle.
      if (next && next != parent->second->firstChild) return fail(m::kUnexpected);
      node->parent = parent->second;
      node->nextSibling = next;
      parent->second->firstChild = node;
    } else if (open && platform::equalsNoCase(keyword, "A")) {
      tokens.rejoinFrom(1);
      const std::string name = tokens.token(1);
      // An "A" line without a name names no animation.
      if (name.empty()) return fail(m::kUnexpected);
      const int entry = names.find(name);
      if (entry < 0) {
        result.caption = m::kUnknownAnimation;
        return fail(name.c_str());
      }
      if (last && last->type == TSequenceNode::kAction && slot < last->slots.size()) {
        last->slots[slot] = entry;
        if (slot == 0) last->setLabel(name);
        ++slot;
      }
    } else if (open && platform::equalsNoCase(keyword, "|End")) {
      open->Renumber();
      open = nullptr;
      last = nullptr;
      if (started == kSequences) break;
    } else {
      return fail(m::kUnexpected);
    }
  }
  count = tokens.readNonEmptyLine(text, ' ');
  if (count < 2 || !platform::equalsNoCase(tokens.token(0), "Selected")) {
    return fail(m::kUnexpected);
  }
  const int chosen = tokens.tokenInt(1);
  if (chosen >= 0 && chosen < kSequences) selected = chosen;
  if (stage_) {
    if (const char* message = stage_->readFigureRecords(tokens, text)) {
      result.text = message;
      result.completed = true;
    }
  }
  ClearModified();
  return result;
}
