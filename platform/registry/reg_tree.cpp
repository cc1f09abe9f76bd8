#include "platform/registry/reg_tree.h"

namespace twreg {

namespace {

QString fold(const QString& s)
{
    return s.toCaseFolded();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString rootName(Root r)
{
    return r == Root::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                   : QStringLiteral("HKEY_CURRENT_USER");
}

const Value* KeyNode::value(const QString& name) const
{
    for (const NamedValue& nv : m_values)
        if (sameName(nv.name, name))
            return &nv.value;
    return nullptr;
}

void KeyNode::setValue(const QString& name, const Value& v)
{
    for (NamedValue& nv : m_values) {
        if (sameName(nv.name, name)) {
            nv.value = v;
            return;
        }
    }
    m_values.push_back({name, v});
}

bool KeyNode::removeValue(const QString& name)
{
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        if (sameName(it->name, name)) {
            m_values.erase(it);
            return true;
        }
    }
    return false;
}

KeyNode* KeyNode::child(const QString& name)
{
    const auto it = m_children.find(fold(name));
    return it == m_children.end() ? nullptr : it->second.get();
}

const KeyNode* KeyNode::child(const QString& name) const
{
    return const_cast<KeyNode*>(this)->child(name);
}

KeyNode& KeyNode::ensureChild(const QString& name)
{
    auto& slot = m_children[fold(name)];
    if (!slot)
        slot = std::make_unique<KeyNode>(name);
    return *slot;
}

bool KeyNode::removeChild(const QString& name)
{
    return m_children.erase(fold(name)) > 0;
}

std::vector<const KeyNode*> KeyNode::children() const
{
    std::vector<const KeyNode*> out;
    out.reserve(m_children.size());
    for (const auto& [folded, node] : m_children)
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

const KeyNode* KeyNode::find(const QStringList& path) const
{
    return const_cast<KeyNode*>(this)->find(path);
}

KeyNode& KeyNode::ensure(const QStringList& path)
{
    KeyNode* k = this;
    for (const QString& name : path)
        k = &k->ensureChild(name);
    return *k;
}

QStringList splitKeyPath(const QString& path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

bool isValidKeyName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('\\') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.isNull())
            return false;
    return true;
}

}  // namespace twreg
