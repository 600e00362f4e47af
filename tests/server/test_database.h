// A database of its own for one test: an SQLite file in a temporary folder, or a new database
// on the tests' PostgreSQL server (started by tests/support/postgres.sh as a CTest fixture),
// dropped again at the end.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

enum class Backend { kSqlite, kPostgres };

inline const char* BackendName(Backend b) {
  return b == Backend::kSqlite ? "SQLite" : "PostgreSQL";
}

// Test names and failures show the backend by name.
inline void PrintTo(Backend b, std::ostream* os) { *os << BackendName(b); }

class TestDatabase {
 public:
  explicit TestDatabase(Backend backend) : backend_(backend) {
    static std::atomic<int> made{0};
    const std::string unique = std::to_string(getpid()) + "_" + std::to_string(made++);
    if (backend == Backend::kSqlite) {
      folder_ = std::filesystem::temp_directory_path() / ("scores_test_" + unique);
      std::filesystem::create_directories(folder_);
      db_ = (folder_ / "scores.sqlite").string();
      return;
    }
    server_ = ServerUrl();
    name_ = "scores_test_" + unique;
    Admin("CREATE DATABASE " + name_);
    db_ = server_.substr(0, server_.rfind('/') + 1) + name_;
  }
  ~TestDatabase() {
    if (backend_ == Backend::kSqlite) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    } else {
      try {
        Admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
      } catch (const std::exception&) {
      }
    }
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // What --db takes: a file's path or a postgresql:// URL.
  const std::string& db() const { return db_; }
  Backend backend() const { return backend_; }

  // Runs SQL straight on the database, past any store, and returns the rows of its last
  // statement as text (NULL as ""). Throws std::runtime_error with the database's message.
  std::vector<std::vector<std::string>> Query(const std::string& sql) const {
    std::vector<std::vector<std::string>> rows;
    if (backend_ == Backend::kSqlite) {
      sqlite3* db = nullptr;
      sqlite3_open(db_.c_str(), &db);
      sqlite3_busy_timeout(db, 5000);
      char* error = nullptr;
      const int rc = sqlite3_exec(
          db, sql.c_str(),
          [](void* out, int n, char** values, char**) {
            auto& r = *static_cast<std::vector<std::vector<std::string>>*>(out);
            r.emplace_back();
            for (int i = 0; i < n; ++i) r.back().push_back(values[i] ? values[i] : "");
            return 0;
          },
          &rows, &error);
      const std::string why = error ? error : "";
      sqlite3_free(error);
      sqlite3_close(db);
      if (rc != SQLITE_OK) throw std::runtime_error(sql + ": " + why);
      return rows;
    }
    PGconn* c = PQconnectdb(db_.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    const std::string why = PQerrorMessage(c);
    for (int row = 0; status == PGRES_TUPLES_OK && row < PQntuples(r); ++row) {
      rows.emplace_back();
      for (int i = 0; i < PQnfields(r); ++i) rows.back().push_back(PQgetvalue(r, row, i));
    }
    PQclear(r);
    PQfinish(c);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      throw std::runtime_error(sql + ": " + why);
    }
    return rows;
  }
  void Execute(const std::string& sql) const { Query(sql); }
  // The single value a query answers.
  std::string Value(const std::string& sql) const {
    const auto rows = Query(sql);
    if (rows.size() != 1 || rows[0].size() != 1) throw std::runtime_error(sql + ": not one value");
    return rows[0][0];
  }

  // The URL of the tests' PostgreSQL server, as the fixture wrote it.
  static std::string ServerUrl() { return ReadUrl(KX_POSTGRES_STATE); }

  // The URL tests/support/postgres.sh wrote into its state folder.
  static std::string ReadUrl(const std::string& state) {
    std::ifstream in(state + "/url");
    std::string url;
    if (!std::getline(in, url) || url.empty()) {
      throw std::runtime_error("no PostgreSQL test server: " + state + "/url is missing");
    }
    return url;
  }

 private:
  void Admin(const std::string& sql) {
    PGconn* c = PQconnectdb(server_.c_str());
    PGresult* r = PQstatus(c) == CONNECTION_OK ? PQexec(c, sql.c_str()) : nullptr;
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string why = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(sql + ": " + why);
  }

  Backend backend_;
  std::filesystem::path folder_;
  std::string server_, name_, db_;
};
