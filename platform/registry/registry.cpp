/*
 * Runs a batch of changes against one root, in the order the batch lists them, through the
 * single-change methods. The result holds one status per change at the same position, and a failed
 * change does not stop those after it.
 */
#include "platform/registry/registry.h"

namespace platform::reg {

std::vector<Status> Registry::apply(Root root, const Batch& batch)
{
    std::vector<Status> out;
    out.reserve(batch.size());
    for (const Batch::Change& c : batch.changes()) {
        switch (c.op) {
        case Batch::Op::CreateKey: out.push_back(createKey(root, c.key)); break;
        case Batch::Op::DeleteKey: out.push_back(deleteKey(root, c.key)); break;
        case Batch::Op::WriteValue:
            out.push_back(c.value.isDword() ? writeDword(root, c.key, c.name, c.value.dword)
                                            : writeText(root, c.key, c.name, c.value.text));
            break;
        case Batch::Op::DeleteValue: out.push_back(deleteValue(root, c.key, c.name)); break;
        }
    }
    return out;
}

}  // namespace platform::reg
