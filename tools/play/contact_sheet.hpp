#pragma once

#include <filesystem>
#include <string>
#include <vector>

// One picture of a run of pictures (a player's view through the match), side
// by side in rows of p_columns, each scaled to p_scale of its size and
// captioned with its file's name ("012s" as "12 s"). False, with the reason in
// r_error, when no picture can be read or the sheet cannot be written.
bool write_contact_sheet(const std::vector<std::filesystem::path>& p_pictures, int p_columns, double p_scale,
                         const std::filesystem::path& p_file, std::string& r_error);
