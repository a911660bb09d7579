// tavorin-cli sps: sequencer state files on a world started as the program starts it.
//
//   sps show GAMEFOLDER PATH
//   sps validate GAMEFOLDER PATH [--sequence K]
//   sps run GAMEFOLDER PATH --ms TOTAL [--sequence K] [--tick MS] [--speed CODE]
//           [--release-at MS]...
//   sps save GAMEFOLDER IN --out OUT
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "Cli.h"
#include "platform/FileIO.h"
#include "scene/Assembly.h"
#include "scene/World.h"
#include "scene/WorldStart.h"
#include "sequencer/Sequencer.h"

namespace {

// Runs four verbs on a sequencer state file: print its trees, validate one sequence, simulate a
// run, or write it out again. Each verb checks its arguments, then starts a world and reads the
// file through startAndRead, and after that works on the world's sequencer. The order matters,
// because the read selects a sequence and a --sequence choice has to override it. The run is
// driven by a counter in milliseconds, not by a clock, so it does not wait in real time.
const char* const kUsage =
    "sps show GAMEFOLDER PATH | sps validate GAMEFOLDER PATH [--sequence K] | "
    "sps run GAMEFOLDER PATH --ms TOTAL [--sequence K] [--tick MS] [--speed CODE] "
    "[--release-at MS]... | sps save GAMEFOLDER IN --out OUT";

nlohmann::json animations(const TWorld& world, const TSequenceNode& node) {
  nlohmann::json names = nlohmann::json::array();
  // Nodes other than actions give an empty array, so the field has the same type for every node.
  if (node.type != TSequenceNode::kAction) return names;
  for (const int slot : node.slots) {
    // A negative slot has no catalogue entry to look up, so it gets a fixed label.
    names.push_back(slot < 0 ? std::string("<Edit>") : world.catalogue.displayName(slot));
  }
  return names;
}

const char* typeName(int type) {
  switch (type) {
    case TSequenceNode::kAction:
      return "action";
    case TSequenceNode::kWait:
      return "wait";
    // Both loop kinds share one word, so run events do not tell them apart; show prints the
    // numeric type, which does.
    case TSequenceNode::kLoopN:
    case TSequenceNode::kRandomLoop:
      return "loop";
    case TSequenceNode::kRandomSelect:
      return "random";
    default:
      return "unset";
  }
}

// Starts the world and reads the state file; false (the message printed) when either fails.
// A message of the figure records alone is shown and the command goes on.
bool startAndRead(TWorld& world, const std::string& folder, const std::string& path, int& status) {
  if (const char* failure = startWorld(world, cliAbsolute(folder)).message) {
    status = cliFail(failure, cliAbsolute(folder));
    return false;
  }
  const TSequencerMessage read = world.sequencer.readState(cliAbsolute(path));
  if (read.text.empty()) return true;
  // A message alone does not mean failure: with completed set, the state was read and the text is
  // a warning on stderr.
  if (read.completed) {
    std::cerr << read.caption << ": " << read.text << "\n";
    return true;
  }
  status = cliFail(read.text, cliAbsolute(path));
  return false;
}

// "--sequence K": -1 when absent; false on a usage error.
bool takeSequence(TCliArgs& args, int& sequence) {
  std::string text;
  bool missing = false;
  sequence = -1;
  // Without the option this returns true and leaves -1, which keeps the selection made by the
  // read. The flag without a value returns false.
  if (!cliTakeOption(args, "--sequence", text, missing)) return !missing;
  long long k = 0;
  if (!cliParseInt(text, k) || k < 0 || k >= TSequencer::kSequences) return false;
  sequence = static_cast<int>(k);
  return true;
}

// Selects the sequence (after the read, which selects one of its own), with the figure it
// controls as the current one.
void applySequence(TWorld& world, int sequence) {
  if (sequence < 0) return;
  world.sequencer.selected = sequence;
  // Sequence 1 goes with figure 1, any other with figure 0.
  world.figures.selectFigure(sequence == 1 ? 1 : 0, -1);
}

int show(const TCliArgs& args) {
  if (args.size() != 2) return cliUsage(kUsage);
  TWorld world;
  int status = 0;
  if (!startAndRead(world, args[0], args[1], status)) return status;
  nlohmann::json sequences = nlohmann::json::array();
  for (int i = 0; i < TSequencer::kSequences; ++i) {
    const TSequence& s = world.sequencer.sequence(i);
    nlohmann::json nodes = nlohmann::json::array();
    for (const TSequenceNode* n : s.nodes()) {
      nlohmann::json children = nlohmann::json::array();
      // Children form a linked list through nextSibling, ended by null; a leaf gives an empty
      // array.
      for (const TSequenceNode* c = n->firstChild; c; c = c->nextSibling) children.push_back(c->id);
      nodes.push_back({{"id", n->id},
                       {"type", n->type},
                       {"label", n->label},
                       {"a", n->a},
                       {"b", n->b},
                       {"parent", n->parent ? nlohmann::json(n->parent->id) : nullptr},
                       {"children", std::move(children)},
                       {"animations", animations(world, *n)}});
    }
    sequences.push_back({{"slots", s.slotCount()}, {"nodes", std::move(nodes)}});
  }
  return cliPrint({{"sequences", std::move(sequences)},
                   {"selected", world.sequencer.selected},
                   {"figures", world.figures.count()}});
}

int validate(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  int sequence = -1;
  // takeSequence has to run before the size test, as it removes its option from args; the two left
  // are the folder and the path.
  if (!takeSequence(args, sequence) || args.size() != 2) return cliUsage(kUsage);
  TWorld world;
  int status = 0;
  if (!startAndRead(world, args[0], args[1], status)) return status;
  applySequence(world, sequence);
  const TSequencerMessage result = world.sequencer.Validate(world.sequencer.selected);
  // Empty text and a negative node both become null, so a sequence with nothing to report prints
  // null for its message.
  return cliPrint(
      {{"message", result.text.empty() ? nlohmann::json(nullptr) : nlohmann::json(result.text)},
       {"node", result.node >= 0 ? nlohmann::json(result.node) : nlohmann::json(nullptr)}});
}

// Returns whether the option was present, even when its value does not parse. An absent option
// leaves value at the caller's default. Errors are added to usage and never cleared, so one flag
// serves a whole series of calls.
bool takeNumber(TCliArgs& args, const char* name, long long& value, bool& usage) {
  std::string text;
  bool missing = false;
  if (!cliTakeOption(args, name, text, missing)) {
    usage = usage || missing;
    return false;
  }
  if (!cliParseInt(text, value)) usage = true;
  return true;
}

int run(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  bool usage = false;
  long long total = -1, tick = TAnimation::kFrameMs, speed = 0;
  if (!takeNumber(args, "--ms", total, usage)) usage = true;
  takeNumber(args, "--tick", tick, usage);
  takeNumber(args, "--speed", speed, usage);
  std::vector<long long> releases;
  // Each call takes one occurrence out of args, and the loop ends when none is left. An unparsable
  // value may be pushed too, but usage then stops the command below.
  for (long long at = 0; takeNumber(args, "--release-at", at, usage);) releases.push_back(at);
  int sequence = -1;
  if (!takeSequence(args, sequence)) usage = true;
  // The tick must be positive or the simulation loop would never advance. A total of 0 is allowed
  // and gives a single update at 0.
  if (usage || args.size() != 2 || total < 0 || total > 100000000 || tick <= 0 || tick > 100000 ||
      speed < 0 || speed > TSequencer::kSingleStep) {
    return cliUsage(kUsage);
  }
  // The loop below consumes releases from the front and stops at the first one still to come, so
  // they must be in ascending order.
  std::sort(releases.begin(), releases.end());

  TWorld world;
  int status = 0;
  if (!startAndRead(world, args[0], args[1], status)) return status;
  applySequence(world, sequence);
  TSequencer& sequencer = world.sequencer;
  sequencer.SetSpeed(static_cast<int>(speed));

  nlohmann::json events = nlohmann::json::array();
  long long now = 0;
  // Set before Start so that nodes entered during it are recorded too, at 0 ms. The callback reads
  // now by reference, so the loop must advance this same variable and not one of its own.
  sequencer.onEnter = [&](const TSequenceNode& node) {
    events.push_back({{"ms", now},
                      {"node", node.id},
                      {"type", typeName(node.type)},
                      {"animations", animations(world, node)}});
  };
  const std::vector<TSequencerMessage> started = sequencer.Start();
  // The state decides whether the run began, not the messages: those of a run that did start are
  // printed as warnings.
  if (sequencer.state == TSequencer::kIdle) {
    return cliFail(started.empty() ? std::string("Not started") : started.front().text,
                   cliAbsolute(args[1]));
  }
  for (const TSequencerMessage& m : started) std::cerr << m.caption << ": " << m.text << "\n";

  size_t nextRelease = 0;
  // Time moves in whole ticks: a total of 100 with a tick of 40 updates at 0, 40 and 80. A release
  // at 50 is served at 80, and one at 90 is not reached.
  for (now = 0; now <= total; now += tick) {
    // The Step command at its time, on the node the run waits at.
    while (nextRelease < releases.size() && releases[nextRelease] <= now) {
      // Comes before this tick's Update. The current node is asked for again on each pass, since
      // an earlier Step in the same tick may have moved the run.
      sequencer.Step(sequencer.currentNodeId());
      ++nextRelease;
    }
    sequencer.Update(static_cast<uint32_t>(now));
  }
  return cliPrint({{"events", std::move(events)}, {"state", sequencer.state}});
}

int save(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  std::string out;
  bool missing = false;
  if (!cliTakeOption(args, "--out", out, missing) || missing || args.size() != 2) {
    return cliUsage(kUsage);
  }
  TWorld world;
  int status = 0;
  if (!startAndRead(world, args[0], args[1], status)) return status;
  // Drops failures recorded while the world started, so that an error reported below belongs to
  // this save.
  platform::clearSaveFailure();
  const TSequencerMessage written = world.sequencer.writeState(cliAbsolute(out));
  if (!written.text.empty()) return cliFailSave(written.text, cliAbsolute(out));
  return cliPrint({{"path", cliAbsolute(out)}});
}

int runSps(const TCliArgs& arguments) {
  if (arguments.empty()) return cliUsage(kUsage);
  const std::string verb = arguments[0];
  // Strips the verb, so the handlers count just their own arguments. An empty rest is turned down
  // by each handler's size test.
  const TCliArgs rest(arguments.begin() + 1, arguments.end());
  if (verb == "show") return show(rest);
  if (verb == "validate") return validate(rest);
  if (verb == "run") return run(rest);
  if (verb == "save") return save(rest);
  return cliUsage(kUsage);
}

TCliCommand spsCommand("sps", kUsage,
                       "sequencer state files: their trees, validation, a simulated run, a save",
                       runSps);

}  // namespace
