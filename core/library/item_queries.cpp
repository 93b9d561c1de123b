/*
 * Fills the item list from the database document. Items are picked by one element's value and
 * their type through an XPath query with bound variables, and group members are looked up id by id
 * through their memid elements. A group's size element is added, or filled in when it is empty,
 * with the sum of its members' sizes.
 */
#include "core/library/item_queries.h"

#include "core/library/app_state.h"
#include "core/library/categories.h"
#include "core/library/database.h"
#include "core/library/groups.h"

namespace korvi {

std::vector<pugi::xml_node> GetItemsByFilter(const Database& db, const FilterKey& filter)
{
    pugi::xpath_variable_set vars;
    vars.set("field", filter.field.c_str());
    vars.set("value", filter.value.c_str());
    vars.set("type", std::to_string(filter.type).c_str());
    // `*[name()=$field]` matches a child element whose name equals the variable, so the field need
    // not be written into the query. `type` is compared as text with the decimal code, e.g. "5"
    // for Music.
    static const char* const kQuery = "dbitem[*[name()=$field]=$value and type=$type]";
    pugi::xpath_query query(kQuery, &vars);
    std::vector<pugi::xml_node> out;
    for (const pugi::xpath_node& n : query.evaluate_node_set(db.root()))
        out.push_back(n.node());
    return out;
}

std::vector<pugi::xml_node> GetGroupMembers(const Database& db, const std::string& groupId)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node m : db.GetDBItemMemIDs(groupId)) {
        // Each memid element's text is an item id; an id whose node is not found is skipped rather
        // than listed as an empty node.
        pugi::xml_node item = db.GetDBItemNode(ElementText(m));
        if (item)
            out.push_back(item);
    }
    return out;
}

void EnsureGroupSize(AppState& app, pugi::xml_node group)
{
    pugi::xml_node size = group.child("size");
    // A size element that already holds text is left as it is, so the members' sizes are not
    // summed again.
    if (size && !StoredText(size).empty())
        return;
    const std::string id = ElementText(group.child("id"));
    // An empty element is filled in: a second one behind it would never be read.
    if (size)
        app.gDBDoc.SetNodeElement(group, "size", GroupSizeValue(GetGroupSize(app, id)));
    else
        AddGroupSizeElement(app, id);
}

} // namespace korvi
