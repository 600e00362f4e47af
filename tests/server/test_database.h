// A database of its own for one test: an SQLite file in a temporary folder, or a new database
// on the tests' PostgreSQL server (started by tests/support/postgres.sh as a CTest fixture),
// dropped again at the end.
#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>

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

  // The URL of the tests' PostgreSQL server, as the fixture wrote it.
  static std::string ServerUrl() {
    std::ifstream in(std::string(KX_POSTGRES_STATE) + "/url");
    std::string url;
    if (!std::getline(in, url) || url.empty()) {
      throw std::runtime_error("no PostgreSQL test server: " KX_POSTGRES_STATE "/url is missing");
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
