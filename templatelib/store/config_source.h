// tConfigSource: owns one configuration tree (tAttribute nodes) loaded from
// a configuration file, plain text or a member of a zip archive, and saves
// it back in the indented text format:
//
//   Root VersionFivePointZero          name, one blank, value; CR LF on disk
//   {                                  three blanks per level; a block only
//      Table Colors                    for an attribute with children
//      {
//         TableDefinition Color|PropertyBag
//         TableType Color|string
//         TableContents                (an empty value leaves one blank)
//      }
//   }
//
// The reader accepts any indentation, LF or CR LF, and takes only the first
// character of a line's first word to tell "{" and "}" lines.
//
// A load reads only a regular file of sane size (never a FIFO, a device or a
// link someone else placed). A load whose reading stopped before the end of
// the file (a "}" that closes no block with text after it, a carriage
// return inside a line, a read error) keeps the tree read up to that line
// for reading, says where and why, and marks the tree: such a tree is never
// saved, so a damaged file is never written back shortened.
//
// A save never damages the target: the text goes to the temporary file
// <temp folder><name>.tmp0 / .tmp1 (alternating) and, at the same time, to a
// new file beside the target, which is flushed to disk and then renamed over
// the target (platform::WriteFileReplacing): a link at the target is
// replaced, never followed. Any failed write, flush or close fails the save
// (kE_FAIL) and leaves the target as it was. A temporary name held by
// someone else is replaced by a unique name of our own in the same folder,
// and the save reports the substitution (SaveSubstitutions).
//
// Ownership: the source owns its tree; a replaced tree (new load,
// destruction) goes to AttributePool's deletion thread.
// Thread-safety: one thread at a time uses a source and its tree.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/output_file.h"
#include "templatelib/core/attribute.h"
#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"

namespace platform {
class ArchiveComponent;
}
namespace store {
class TextSink;
}
class LineSource;

template <class CharT>
class tConfigSource;

template <>
class tConfigSource<char> {
 public:
  using Attribute = tAttribute<char>;

  // Deepest block nesting the reader accepts (the root's block is level 1,
  // table blocks 2, rows 3); deeper text makes the load fail.
  static constexpr int32_t kMaxBlockDepth = 256;

  // Largest configuration file the loader reads, in bytes: far above any
  // real configuration (one with 100,000 parameters takes tens of MB), and
  // a bound on what a planted or runaway file can make the loader hold.
  static constexpr int64_t kMaxFileBytes = int64_t{256} * 1024 * 1024;

  // Empty: no tree, tree-replaced flag set, TempCounter 0. Creates
  // AttributePool if it does not exist yet.
  tConfigSource();
  virtual ~tConfigSource();
  tConfigSource(const tConfigSource&) = delete;
  tConfigSource& operator=(const tConfigSource&) = delete;

  // The process-wide default source, constructed on first use; nothing in
  // the plug-in loads a tree into it.
  static tConfigSource& Default();

  // Loads `path` (an archive when its extension, after a trailing ".bak" is
  // set aside, is ".zip"; otherwise plain text), replacing any tree held.
  // Returns the new root, or null on failure (then no tree is held). A load
  // that stopped early returns the part read (see LoadStoppedEarly).
  Attribute* LoadAttributesFromFile(const char* path);

  // Why the last load did not open its file (kNone when it did, or when it
  // failed for another reason).
  platform::ReadRefusal LoadRefusal() const { return loadRefusal_; }
  // True when the last load stopped before the end of its file: the tree
  // holds what came before LoadStopLine(); LoadStopReason() says why. The
  // tree can be read, but SaveAttributesToFile refuses it.
  bool LoadStoppedEarly() const { return stopped_; }
  int32_t LoadStopLine() const { return stopLine_; }
  const std::string& LoadStopReason() const { return stopReason_; }

  // Saves the tree to `path`, or to the path of the last load when `path`
  // is null. kS_OK, or kE_FAIL on any failure (no tree, a tree whose load
  // stopped early, no path, any file operation failing); on failure the
  // target is unchanged.
  HResult SaveAttributesToFile(const char* path);

  // The names the last save found held by someone else, and the unique
  // names it used instead (empty when it used its own names).
  const platform::NameSubstitutions& SaveSubstitutions() const { return substitutions_; }

  Attribute* Root() const { return root_; }

  // Set after construction, whenever a load discards a tree, and by callers
  // that change the tree's set of tables (dropping a table); the query
  // engine reads and clears it to know its cached table binding is stale.
  bool TreeReplaced() const { return treeReplaced_ != 0; }
  void SetTreeReplaced() { treeReplaced_ = 1; }
  void ClearTreeReplaced() { treeReplaced_ = 0; }

  // The path given to the last load attempt with a non-empty path.
  const tString& Path() const { return path_; }
  // 0 or 1: the number in the next temporary file name.
  int32_t TempCounter() const { return tempCounter_; }
  // The temporary file the last save wrote (empty before any): the name of
  // the counter, or the unique name used in its place.
  const std::string& LastTemporaryPath() const { return lastTemporaryPath_; }

  // Test seam: the file operations of saves (null: the real file system).
  // The environment must outlive its use.
  void SetFileEnv(platform::FileEnv* env) { env_ = env; }

  // Builds the attributes of one block under `parent` from the lines of
  // `source`: attribute lines become children of `parent`; a "{" line opens
  // a block for the attribute line read last at this level (for `parent`
  // when there is none); a "}" line ends the block; the end of the lines
  // ends every open block. A "}" at depth 0 stops the reading; when text
  // follows it, or a line holds a carriage return inside it, the load has
  // stopped early (LoadStoppedEarly, and a diagnostic line with the line
  // number). False when the tree cannot be built (out of memory, nesting
  // deeper than kMaxBlockDepth). The attributes borrow their names and
  // values from the source's text, which is cut in place.
  bool ParseAttributeBlock(LineSource& source, Attribute* parent, int32_t depth);

  // Writes `attribute` and its descendants as text with CR LF line ends,
  // three blanks of indentation per level of `depth`.
  void WriteAttributeText(store::TextSink& stream, const Attribute* attribute, int32_t depth);

  // The same text through the archive component's Zputs, one call per
  // three-blank indentation unit and one per formatted line. False when a
  // Zputs call reports a failure.
  bool WriteAttributeArchive(platform::ArchiveComponent& component, const Attribute* attribute,
                             int32_t depth);

 private:
  platform::FileEnv& Env();
  void DiscardTree();
  void FreeWorkTexts();
  // Splits `line` into its first two words (into firstWord_/secondWord_);
  // true when there are two and the first is "Root" without regard to case.
  bool IsRootLine(const char* line);
  // A new root (not from the pool) named and valued from the last IsRootLine.
  Attribute* NewRoot();
  Attribute* LoadPlain(const char* path);
  // Makes a tree of the lines of `source`: the root from the first line,
  // then its blocks. The tree's root keeps the text, which its attributes
  // borrow. An archive member's text says nothing when it holds no line,
  // and replaces the root made from the member's first line.
  Attribute* ParseLines(LineSource& source, bool archive);
  Attribute* LoadArchive(const char* path);
  // Reads the open member into `buffer` (the two timing messages).
  bool CreateAttributeBuffer(platform::ArchiveComponent& component, int32_t size, char*& buffer);
  HResult SavePlain(const std::string& target, const std::string& temporary);
  HResult SaveArchive(const std::string& target, const std::string& temporary);
  // Copies `from` to a new file beside `target`, flushes it and renames it
  // over `target`.
  bool ReplaceTargetWithCopyOf(const std::string& from, const std::string& target);
  // Records that the reading stopped early at `line` (the first call wins)
  // and says so on the debugger output.
  void StopReading(int32_t line, const char* reason);
  // After a parse: a line source that failed stopped the reading too.
  void CheckSource(const LineSource& source);

  Attribute* root_ = nullptr;
  int32_t treeReplaced_ = 1;
  tString path_;
  int32_t tempCounter_ = 0;
  // Work texts, sized to the longest line seen; freed after each load/save.
  tString line_;
  tString firstWord_;
  tString secondWord_;
  tString name_;
  tString value_;
  tString format_;
  bool parseFailed_ = false;
  tAttributeBatch* batch_ = nullptr;  // where the reader makes attributes (null: the pool)
  platform::ReadRefusal loadRefusal_ = platform::ReadRefusal::kNone;
  bool stopped_ = false;
  int32_t stopLine_ = 0;
  std::string stopReason_;
  platform::FileEnv* env_ = nullptr;
  std::string lastTemporaryPath_;
  platform::NameSubstitutions substitutions_;
};

// The new file written beside a target before it replaces the target.
inline std::string SaveSiblingPath(const std::string& target) { return platform::ReplacementPathOf(target); }
