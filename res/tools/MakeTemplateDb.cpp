// Build tool: creates the empty library database from its schema file.
// Usage: melodex-make-template-db SCHEMA.sql OUTPUT.fif

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCHEMA.sql OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream schemaFile(argv[1]);
    if (!schemaFile) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream schema;
    schema << schemaFile.rdbuf();

    // Build next to the output and rename, so a failed run leaves no half file.
    const std::filesystem::path output = argv[2];
    const std::filesystem::path partial = output.string() + ".part";
    std::filesystem::remove(partial);

    sqlite3* db = nullptr;
    char* error = nullptr;
    int rc = sqlite3_open(partial.c_str(), &db);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK)
        std::fprintf(stderr, "%s: %s\n", argv[2], error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        std::filesystem::remove(partial);
        return 1;
    }
    std::filesystem::rename(partial, output);
    return 0;
}
