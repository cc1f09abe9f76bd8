/*
 * Points a compose model at two recipient lists it does not own; they must outlive it.
 */
#include "twp/core/compose_model.h"

#include "twp/core/recipient_list.h"

namespace core {

ComposeModel::ComposeModel() : ComposeModel(unpicked_list(), picked_list()) {}

ComposeModel::ComposeModel(RecipientListModel& unpicked, RecipientListModel& picked)
    : m_unpicked(&unpicked), m_picked(&picked)
{
}

}  // namespace core
