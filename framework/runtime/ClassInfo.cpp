/*
 * Answers lookups on a registered class. Virtual lookups scan the class's own table backwards, so
 * the latest registration wins. Property and hook lookups walk the base chain upward, so a
 * subclass's entry shadows its base's.
 */
#include "ClassInfo.h"

#include <algorithm>
#include <cctype>

namespace {
// Sizes must match first. Each byte is folded with tolower, so "Width" matches "WIDTH", but only
// single-byte letters fold.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

// A subclass's own operations come after the inherited ones, so the last match overrides.
const VirtualOperation* ClassInfo::FindVirtual(std::string_view operation) const {
    auto found = std::find_if(vtable.rbegin(), vtable.rend(),
                              [&](const VirtualOperation& op) { return op.name == operation; });
    return found == vtable.rend() ? nullptr : &*found;
}

// Comparing the stored code's type_info lets CallVirtual pick, among same-named operations, the
// one whose std::function signature it asks for.
const VirtualOperation* ClassInfo::FindVirtual(std::string_view operation, const std::type_info& code) const {
    auto found = std::find_if(vtable.rbegin(), vtable.rend(), [&](const VirtualOperation& op) {
        return op.name == operation && op.code.type() == code;
    });
    return found == vtable.rend() ? nullptr : &*found;
}

// The class's own properties are searched before any base's; the first match is returned.
const Property* ClassInfo::FindProperty(std::string_view propertyName) const {
    for (const ClassInfo* c = this; c; c = c->base)
        for (const Property& p : c->properties)
            if (SameIgnoringCase(p.name, propertyName)) return &p;
    return nullptr;
}

// The event name must match exactly; the nearest class in the chain wins.
const std::string* ClassInfo::HookFor(std::string_view event) const {
    for (const ClassInfo* c = this; c; c = c->base)
        for (const auto& [hooked, handler] : c->eventHooks)
            if (hooked == event) return &handler;
    return nullptr;
}

int ClassInfo::EventNumber(std::string_view event) const {
    auto found = std::find(events.begin(), events.end(), event);
    // Positions count from the start, inherited events first.
    return found == events.end() ? -1 : static_cast<int>(found - events.begin());
}

const char* PropertyTypeName(PropertyType type) {
    switch (type) {
        case PropertyType::Boolean: return "Boolean";
        case PropertyType::Integer: return "Integer";
        case PropertyType::Color: return "Color";
        case PropertyType::String: return "String";
    }
    // Reached only for a value outside the four named enumerators.
    return "?";
}
