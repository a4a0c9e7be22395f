#include "db/seed.hpp"

#include "accounts/outbox.hpp"
#include "accounts/users.hpp"
#include "roles/demo.hpp"

namespace velmora::service::db {

const std::vector<SeedAccount>& seed_accounts() {
  static const std::vector<SeedAccount> list = {
      {"owner@harbourpine.example", "Tobi Adeyemi", "HIRING", "OWNER"},
      {"admin@harbourpine.example", "Grace Mensah", "HIRING", "ADMIN"},
      {"member@harbourpine.example", "Kwame Asante", "HIRING", "MEMBER"},
      {"candidate@example.com", "Ngozi Eze", "CANDIDATE", nullptr},
      // A hiring account invited to the workspace but not yet in it (the set-up page).
      {"invited@example.com", "Sam Okoro", "HIRING", nullptr},
  };
  return list;
}

namespace {

bool seed_accounts_if_new(Connection& conn, const std::string& now_iso,
                          const std::string& site_url) {
  Transaction tx(conn);
  auto seeded = conn.query("SELECT 1 FROM meta WHERE key = 'seeded'");
  if (seeded.step()) return false;

  std::string owner_id;
  std::string workspace_id;
  for (const auto& a : seed_accounts()) {
    const std::string id = accounts::create_user(
        conn, {a.name, a.email, a.kind, std::string("NG"), /*email_verified=*/true}, now_iso);
    if (a.role == nullptr) continue;
    if (std::string_view(a.role) == "OWNER") {
      owner_id = id;
      workspace_id = accounts::create_workspace(conn, id, kSeedWorkspaceName, now_iso);
      conn.run(
          "UPDATE workspaces SET website = ?, industry = ?, size = ?, about = ? WHERE id = ?",
          "https://harbourpine.example", "logistics", "s51",
          "Harbour & Pine moves fresh produce from farms in Ogun and Oyo to shops across Lagos.",
          workspace_id);
    } else {
      accounts::add_member(conn, workspace_id, id, a.role, now_iso);
    }
  }
  const std::string token = accounts::create_invite(conn, workspace_id, "invited@example.com",
                                                    "MEMBER", owner_id, now_iso);
  // The invitation e-mail is in the outbox like any other, so the link can be followed.
  outbox::send(conn, "invited@example.com", "workspace_invite",
               std::string("Join ") + kSeedWorkspaceName + " on Velmora",
               std::string("Tobi Adeyemi invited you to ") + kSeedWorkspaceName +
                   " on Velmora as a member. Accept the invitation here:\n\n" + site_url +
                   "/invite/" + token,
               "/invite/" + token, now_iso);
  conn.run("INSERT INTO meta (key, value) VALUES ('seeded', ?)", now_iso);
  tx.commit();
  return true;
}

}  // namespace

bool seed_if_new(Connection& conn, const std::string& now_iso, const std::string& site_url) {
  bool added = seed_accounts_if_new(conn, now_iso, site_url);
  // The demo interviews have their own mark, so databases seeded before they existed get
  // them too; they belong to the demo workspace and are skipped once it is gone.
  std::optional<std::string> workspace_id;
  {
    auto ws = conn.query(
        "SELECT w.id FROM workspaces w JOIN memberships m ON m.workspace_id = w.id"
        " JOIN user_emails e ON e.user_id = m.user_id"
        " WHERE m.role = 'OWNER' AND e.email = ? LIMIT 1",
        seed_accounts().front().email);
    if (ws.step()) workspace_id = ws.text(0);
  }
  if (workspace_id) {
    added = roles::seed_demo_interviews(conn, *workspace_id, now_iso) || added;
    added = roles::seed_paused_interview(conn, *workspace_id, now_iso) || added;
  }
  return added;
}

}  // namespace velmora::service::db
