// Running the create job with scripted keys in a temporary directory.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "host/fault.h"
#include "host/file.h"
#include "maint/handles.h"
#include "maint/jobs.h"
#include "maint/msg_box.h"
#include "support/key_script.h"
#include "support/temp_dir.h"

struct JobCreateFixture : ::testing::Test {
  TempDir dir;
  int shown_code = -1;  // message code of the box the job showed, -1 none

  void SetUp() override {
    fault_reset();
    fault_free_bytes(-1);
    scr_clear();
  }
  void TearDown() override {
    fault_reset();
    fault_free_bytes(-1);
    db_close(&main_table);
    dbt_close(&main_memo);
  }
  // Run the job on keys; one spare key at the end must be left unread, so a
  // job that waits for one key too many or too few is caught.
  int run(KeyScript keys) {
    keys.text("z").use();
    int before = msg_boxes_shown();
    int result = maint_create();
    shown_code = msg_boxes_shown() == before ? -1 : msg_last_code();
    EXPECT_LE(msg_boxes_shown(), before + 1);
    EXPECT_EQ(kbd_script_left(), 1) << "keys read by the job";
    return result;
  }
  // The name typed and RETURN, then more keys.
  static KeyScript typed(const std::string& name) { return KeyScript().text(name.c_str()).key(KEY_CR); }
  bool exists(const std::string& name) const { return host_path_exists(dir.file(name).c_str()) != 0; }
};
