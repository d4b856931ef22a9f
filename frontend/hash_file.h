// Saving the whole hash memory to the file named by the Hash File option, and loading such a
// file back (the pool is set up again with the file's size first). Each replies with one
// info string.
#pragma once

void save_hash_file();
void load_hash_file();
