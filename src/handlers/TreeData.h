#pragma once

#include <string>

#include "handlers/LoginRequiredContent.h"

namespace vintrel::handlers {

// "TreeData.php": with an empty "Action" answers the whole Tree table as a
// nested JSON array; "Add" inserts a child under "ID" titled "Title" and
// answers its id; "Del" deletes the node "ID" with its branch. Both changes
// go through the change step (DocumentAction.h: refused from another site,
// the tree lock held, recorded); any other action answers nothing.
// Serves only a session that has logged in.
// Thread safety: stateless; any request thread may call DoExecute, with its
// session bound to the thread.
class TTreeData : public TLoginRequiredContent {
 public:
  // The route's name, and the table its changes touch.
  static constexpr char kDocument[] = "TreeData.php";
  static constexpr char kTable[] = "Tree";

  TTreeData();

 protected:
  bool ExecuteLoggedIn(web::THttpRequest& request, web::THttpReply& reply, const std::string& pathName,
                       web::TIWApplication& session, web::TStrings& params) override;
};

// The routines below work on the current request's session
// (session::CurrentUserSession) and are called inside a request only.

// The Tree table in id order as one JSON array of nodes
// {"id":..,"text":..[,"state":"closed","children":[..]]}, without white space.
std::string BuildTreeJson();

// Inserts a child of id under the parent id (or a top-level node for "A")
// and returns the child's id: the parent id and "01" for a first child, else
// the highest child's number plus one, written with as many digits.
std::string AddTreeNode(const std::string& id, const std::string& title);

// Deletes the node id and every row whose id begins with id.
void DeleteTreeBranch(const std::string& id);

}  // namespace vintrel::handlers
