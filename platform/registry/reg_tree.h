#pragma once
// One hive in memory: a tree of keys. Key and value names compare without regard to case and keep
// the spelling they were first given; subkeys list in name order, values in the order they were
// first written.
//
// A hive file is shared with other programs, so text of theirs that the reader does not understand
// is kept as it stands and written back where it stood: lines inside a key's section among its
// values, and the text after a section that belongs to no key of ours (a damaged or foreign section
// with its lines) with the key it followed. When a key goes, the text that followed it passes to the
// key written just before it, so that a change of ours never drops another program's text.
//
// A hive is no deeper than kMaxKeyDepth levels below its root, as on Windows: deeper keys are
// neither made nor read. Every walk over the tree goes without recursion, so a tree of any shape
// costs no stack.
#include "platform/registry/reg_value.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace platform::reg {

// Levels of keys below a root.
constexpr int kMaxKeyDepth = 512;

class KeyNode {
public:
    explicit KeyNode(QString name = {}) : m_name(std::move(name)) {}
    // Takes the subtree apart level by level rather than by recursion.
    ~KeyNode();
    KeyNode(KeyNode&&) = default;
    KeyNode& operator=(KeyNode&&) = default;

    const QString& name() const { return m_name; }

    // A value, or a line of the key's section the reader did not understand (foreign not empty).
    // Text read from a file keeps its bytes: a rewrite gives back every line no change concerns
    // as it stood, with its line end.
    struct Entry {
        QString name;
        Value value;
        QByteArray foreign;
        QByteArray raw;  // the value's line (or lines) as read, until the value changes
        QByteArray after;  // blank lines that followed it
        bool isForeign() const { return !foreign.isNull(); }
    };

    const Value* value(const QString& name) const;
    // Both answer whether the key changed.
    bool setValue(const QString& name, const Value& v);
    bool removeValue(const QString& name);
    // The values, in the order they were first written.
    std::vector<NamedValue> values() const;

    // Values and foreign lines in the order of the section.
    const std::vector<Entry>& entries() const { return m_entries; }
    void addForeignLine(const QByteArray& line);
    // A value read from a file, with its line (or lines) as they stood.
    void readValue(const QString& name, const Value& v, const QByteArray& raw);
    // Blank lines read after the key's last line so far (its section line or an entry).
    void addBlankLines(const QByteArray& blank);
    // Whether the file read had a section for the key; its section line as read (with the blank
    // lines after it) when that is not the line a rewrite would write anyway; and the blank lines
    // that ended its section.
    bool sectionRead() const { return m_sectionRead; }
    const QByteArray& sectionLine() const;
    void setSectionRead(const QByteArray& line);
    QByteArray& sectionEnd() { return m_sectionEnd; }
    const QByteArray& sectionEnd() const { return m_sectionEnd; }
    // Foreign text written before this key's section (only the root has some: what stands before
    // the first section of the file) and after it.
    std::vector<QByteArray>& foreignBefore() { return kept().before; }
    const std::vector<QByteArray>& foreignBefore() const;
    std::vector<QByteArray>& foreignAfter() { return kept().after; }
    const std::vector<QByteArray>& foreignAfter() const;

    KeyNode* child(const QString& name);
    KeyNode& ensureChild(const QString& name, bool* created = nullptr);
    // Removes the child with its subtree; their foreign text before and after their sections
    // passes to the key written just before the child.
    bool removeChild(const QString& name);
    // In name order (without regard to case).
    std::vector<const KeyNode*> children() const;
    bool hasChildren() const { return m_children && !m_children->empty(); }

    // Along a path of names from this key; nullptr when a level is missing.
    KeyNode* find(const QStringList& path);
    const KeyNode* find(const QStringList& path) const;
    // Along a path, creating missing levels; created tells whether any level was made.
    KeyNode& ensure(const QStringList& path, bool* created = nullptr);

    // A key that no section of the file named: it was made as a level above a key whose section
    // was read. Its own section is written only when it is needed (it has values or no subkeys),
    // so a rewrite is no larger than what it was read from; a key of this store's making always
    // has its section.
    bool implied() const { return m_implied; }
    void setImplied(bool implied) { m_implied = implied; }

private:
    void reindex();
    // The key written last of this key's subtree (itself when it has no subkeys).
    KeyNode& lastWritten();
    // Moves the foreign text of this subtree, in file order, to the end of out.
    void takeForeignText(std::vector<QByteArray>& out);

    // Text that few keys have, held apart: the many keys of a large hive cost less without room
    // for it.
    struct Kept {
        std::vector<QByteArray> before;
        std::vector<QByteArray> after;
        QByteArray section;
    };
    Kept& kept();  // made at the first need

    QString m_name;
    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_index;  // case-folded value name -> place in m_entries
    // By case-folded name; made at the first subkey (most keys of a large hive have none).
    using Children = std::map<QString, std::unique_ptr<KeyNode>>;
    std::unique_ptr<Children> m_children;
    std::unique_ptr<Kept> m_kept;
    QByteArray m_sectionEnd;
    bool m_implied = false;
    bool m_sectionRead = false;
};

// A key path ("SOFTWARE\Corvane\Transfer") split into its names; empty levels (doubled, leading or
// trailing backslashes) are dropped. The empty path is the root.
QStringList splitKeyPath(const QString& path);

// Whether a key name can be stored: not empty, no backslash, no line break or zero character.
bool isValidKeyName(const QString& name);

}  // namespace platform::reg
