/*
 * Keeps one hive as a tree of keys in which names are found by their case-folded form while the
 * spelling first given is what is stored. Values and unread lines share one ordered list per key,
 * with an index from folded name to place beside it, so any change of places must be followed by a
 * rebuild of that index. Text around sections is held apart, created on demand, and handed to a
 * neighbouring key when its own key is removed. Walks over the subtree use a loop or an explicit
 * stack in place of recursion.
 */
#include "platform/registry/reg_tree.h"

namespace platform::reg {

namespace {

// Both the value index and the child map are keyed by this, so "Ready" and "READY" meet in one
// slot, and the name order of subkeys is the order of the folded strings.
QString fold(const QString& s) { return s.toCaseFolded(); }

}  // namespace

QString rootName(Root r)
{
    return r == Root::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

KeyNode::~KeyNode()
{
    // Each node's children are moved to this heap list before the node is destroyed, so a nested
    // destructor finds no subkeys and the call depth stays constant however deep the tree is.
    std::vector<std::unique_ptr<KeyNode>> pending;
    auto detach = [&pending](KeyNode& k) {
        if (!k.m_children)
            return;
        for (auto& [folded, node] : *k.m_children)
            pending.push_back(std::move(node));
        k.m_children.reset();
    };
    detach(*this);
    while (!pending.empty()) {
        std::unique_ptr<KeyNode> k = std::move(pending.back());
        pending.pop_back();
        detach(*k);
    }  // k goes without subkeys
}

const Value* KeyNode::value(const QString& name) const
{
    const auto it = m_index.constFind(fold(name));
    return it == m_index.cend() ? nullptr : &m_entries[size_t(*it)].value;
}

bool KeyNode::setValue(const QString& name, const Value& v)
{
    const QString key = fold(name);
    const auto it = m_index.constFind(key);
    if (it != m_index.cend()) {
        Entry& old = m_entries[size_t(*it)];
        // An equal value leaves raw alone, so the line keeps its bytes as read; the stored
        // spelling of the name stays in either case.
        if (old.value == v)
            return false;
        old.value = v;
        old.raw.clear();  // written anew
        return true;
    }
    m_index.insert(key, qsizetype(m_entries.size()));
    m_entries.push_back({name, v, {}, {}, {}});
    return true;
}

void KeyNode::readValue(const QString& name, const Value& v, const QByteArray& raw)
{
    // The order matters, as setValue clears raw when it replaces a value. For a name that occurs
    // twice, the later value and its line take the place of the first.
    setValue(name, v);
    m_entries[size_t(m_index.value(fold(name)))].raw = raw;
}

KeyNode::Kept& KeyNode::kept()
{
    if (!m_kept)
        m_kept = std::make_unique<Kept>();
    return *m_kept;
}

const std::vector<QByteArray>& KeyNode::foreignBefore() const
{
    // A shared empty list lets a const read answer without allocating a Kept for a key that has
    // none.
    static const std::vector<QByteArray> none;
    return m_kept ? m_kept->before : none;
}

const std::vector<QByteArray>& KeyNode::foreignAfter() const
{
    static const std::vector<QByteArray> none;
    return m_kept ? m_kept->after : none;
}

const QByteArray& KeyNode::sectionLine() const
{
    static const QByteArray none;
    return m_kept ? m_kept->section : none;
}

void KeyNode::setSectionRead(const QByteArray& line)
{
    m_sectionRead = true;
    // An empty line allocates nothing, yet where a Kept exists it is still stored, replacing an
    // earlier section line.
    if (!line.isEmpty() || m_kept)
        kept().section = line;
}

void KeyNode::addBlankLines(const QByteArray& blank)
{
    if (m_entries.empty())
        kept().section += blank;
    else
        m_entries.back().after += blank;
}

bool KeyNode::removeValue(const QString& name)
{
    const auto it = m_index.constFind(fold(name));
    if (it == m_index.cend())
        return false;
    // Erasing shifts the later entries: with A, a foreign line, B and C at 0 to 3, removing B
    // moves C from 3 to 2 while the index still says 3, hence the rebuild.
    m_entries.erase(m_entries.begin() + *it);
    reindex();
    return true;
}

void KeyNode::reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!m_entries[i].isForeign())
            m_index.insert(fold(m_entries[i].name), qsizetype(i));
}

std::vector<NamedValue> KeyNode::values() const
{
    std::vector<NamedValue> out;
    out.reserve(size_t(m_index.size()));
    for (const Entry& e : m_entries)
        if (!e.isForeign())
            out.push_back({e.name, e.value});
    return out;
}

void KeyNode::addForeignLine(const QByteArray& line)
{
    Entry e;
    // isForeign() tests for null, not for empty, so a null line stored as it is would pass for a
    // value with an empty name.
    e.foreign = line.isNull() ? QByteArray("") : line;
    m_entries.push_back(std::move(e));
}

KeyNode* KeyNode::child(const QString& name)
{
    if (!m_children)
        return nullptr;
    const auto it = m_children->find(fold(name));
    return it == m_children->end() ? nullptr : it->second.get();
}

// created is only ever set to true, never to false, so the caller initialises it; this lets
// ensure() pass one flag through all levels and learn whether any was made.
KeyNode& KeyNode::ensureChild(const QString& name, bool* created)
{
    if (!m_children)
        m_children = std::make_unique<Children>();
    auto& slot = (*m_children)[fold(name)];
    if (!slot) {
        slot = std::make_unique<KeyNode>(name);
        if (created)
            *created = true;
    }
    return *slot;
}

KeyNode& KeyNode::lastWritten()
{
    KeyNode* k = this;
    while (k->hasChildren())
        k = k->m_children->rbegin()->second.get();
    return *k;
}

void KeyNode::takeForeignText(std::vector<QByteArray>& out)
{
    auto move = [&out](std::vector<QByteArray>& from) {
        for (QByteArray& line : from)
            out.push_back(std::move(line));
        from.clear();
    };
    // In file order: a key's text, then its subkeys' in name order.
    std::vector<KeyNode*> pending{this};
    while (!pending.empty()) {
        KeyNode* k = pending.back();
        pending.pop_back();
        if (k->m_kept) {
            move(k->m_kept->before);
            move(k->m_kept->after);
        }
        // Pushed in reverse so that the stack yields the first name first: for subkeys a and b, a
        // and its whole subtree are handled before b.
        if (k->m_children)
            for (auto it = k->m_children->rbegin(); it != k->m_children->rend(); ++it)
                pending.push_back(it->second.get());
    }
}

bool KeyNode::removeChild(const QString& name)
{
    if (!m_children)
        return false;
    const auto it = m_children->find(fold(name));
    if (it == m_children->end())
        return false;
    std::vector<QByteArray> kept;
    it->second->takeForeignText(kept);
    if (!kept.empty()) {
        // With subkeys a and c, text from c goes to the last key of a's subtree; text from a, the
        // first, goes to this key. This has to happen before the erase, which destroys the child
        // and invalidates the iterator.
        KeyNode& before = it == m_children->begin() ? *this : std::prev(it)->second->lastWritten();
        for (QByteArray& line : kept)
            before.kept().after.push_back(std::move(line));
    }
    m_children->erase(it);
    return true;
}

std::vector<const KeyNode*> KeyNode::children() const
{
    std::vector<const KeyNode*> out;
    if (!m_children)
        return out;
    out.reserve(m_children->size());
    for (const auto& [folded, node] : *m_children)
        out.push_back(node.get());
    return out;
}

KeyNode* KeyNode::find(const QStringList& path)
{
    KeyNode* k = this;
    for (const QString& name : path) {
        k = k->child(name);
        if (!k)
            return nullptr;
    }
    return k;
}

// The cast is sound because the non-const find only looks up and changes nothing.
const KeyNode* KeyNode::find(const QStringList& path) const { return const_cast<KeyNode*>(this)->find(path); }

KeyNode& KeyNode::ensure(const QStringList& path, bool* created)
{
    KeyNode* k = this;
    for (const QString& name : path)
        k = &k->ensureChild(name, created);
    return *k;
}

QStringList splitKeyPath(const QString& path) { return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts); }

bool isValidKeyName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('\\') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.isNull())
            return false;
    return true;
}

}  // namespace platform::reg
