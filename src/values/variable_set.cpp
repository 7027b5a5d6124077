/*
 * Keeps a run's variables in a map keyed by the upper-cased name, so every lookup, mask operation
 * and listing ignores letter case while each Variable keeps the name as first given. variables()
 * returns one function-local static set that every caller shares.
 */
#include "values/variable_set.h"

#include "values/wildcard.h"

namespace qaro {

void VariableSet::set(std::string_view name, Value value, Scope scope) {
    // The scope argument only counts when the name is new; an assignment to an existing variable
    // keeps its scope and stored name.
    auto key = upper(name);
    auto it = vars_.find(key);
    if (it == vars_.end()) {
        vars_.emplace(key, Variable{std::string(name), scope, std::move(value)});
    } else {
        it->second.value = std::move(value);
    }
}

bool VariableSet::has(std::string_view name) const { return vars_.count(upper(name)) != 0; }

const Variable* VariableSet::find(std::string_view name) const {
    auto it = vars_.find(upper(name));
    return it == vars_.end() ? nullptr : &it->second;
}

const Value& VariableSet::get(std::string_view name) const {
    static const Value nil;
    auto v = find(name);
    return v ? v->value : nil;
}

std::vector<const Variable*> VariableSet::matching(std::string_view mask) const {
    std::vector<const Variable*> r;
    // Masks are matched against the upper-case key, and the results come in key order; the
    // pointers stop being valid once those variables are released or the set is cleared.
    for (auto& [key, var] : vars_)
        if (wildcard_match(mask, key)) r.push_back(&var);
    return r;
}

void VariableSet::release(std::string_view mask) {
    // erase returns the next iterator, so the loop goes on without touching an erased element.
    for (auto it = vars_.begin(); it != vars_.end();) {
        if (wildcard_match(mask, it->first))
            it = vars_.erase(it);
        else
            ++it;
    }
}

void VariableSet::set_nil(std::string_view mask) {
    for (auto& [key, var] : vars_)
        if (wildcard_match(mask, key)) var.value = Value();
}

std::vector<const Variable*> VariableSet::all() const { return matching("*"); }

VariableSet& variables() {
    static VariableSet set;
    return set;
}

}  // namespace qaro
