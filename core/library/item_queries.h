#pragma once
// The queries that fill the item list: items matching a filter key, the members of a
// group, and group sizes made on first show.

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace korvi {

struct AppState;
class Database;
struct FilterKey;

// Items of the key's type whose `field` element holds exactly the key's stored value,
// in document order. Items without that element are not listed, also for the empty
// value. The values are bound as query variables, never pasted into the query.
std::vector<pugi::xml_node> GetItemsByFilter(const Database& db, const FilterKey& filter);

// The items a group lists, in member order. Ids that name no item are left out.
std::vector<pugi::xml_node> GetGroupMembers(const Database& db, const std::string& groupId);

// A group shown without a size gets one: the sum of its members' sizes.
void EnsureGroupSize(AppState& app, pugi::xml_node group);

} // namespace korvi
