// The output folder policy of the graphs: the directory listing they share
// and the comparison of listed names with the names a job will write.
#pragma once

#include <string>
#include <vector>

// Empties `entries`, then appends the full path of every entry directly in
// `directory` (files and folders, no recursion). Never fails and never
// throws: when the directory cannot be listed and both names are given, one
// line "<caller> <label: message>" goes to the log at level 2; the list keeps
// what was collected.
void ListDirectory(const std::wstring& directory, std::vector<std::wstring>* entries, const char* caller,
                   const char* label);

// The last component of a listed path.
std::wstring EntryFileName(const std::wstring& entry);
