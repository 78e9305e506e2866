// The four maintenance jobs.  Each returns 1 or 0 as its screen promises; a
// failed table read or write may end the program (maint_record_failure_rule).
#pragma once

int maint_create();
int maint_remove_marked();
int maint_delete_all();
int maint_copy_compact();
