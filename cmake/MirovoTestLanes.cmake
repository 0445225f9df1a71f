# Lanes of the suite, as CTest labels (ctest -L <label>):
#   unit       neither a window nor the player: quick, most of it in parallel
#   window     widgets or the main window, on the session's X server
#   player     libVLC driven directly
#   soak       minutes of real time: the reconnect soak and the runs at the real limits
#   bench      a benchmark's smoke run, beside unit or window
#   fuzz       a libFuzzer target's short run
#   sanitized  beside the others, every test of the sanitizer build
function(mirovo_set_lanes test)
    set(lanes ${ARGN})
    if(MIROVO_SANITIZE)
        list(APPEND lanes sanitized)
    endif()
    set_tests_properties(${test} PROPERTIES LABELS "${lanes}")
endfunction()

# "window" for a test or benchmark whose entry point makes a QApplication, "unit" for the rest:
# without one nothing can show a widget.
function(mirovo_widget_lane source out_var)
    file(STRINGS ${source} widget_entry_point REGEX "MIROVO_TEST_GUI_MAIN\\(|QApplication app\\(")
    if(widget_entry_point)
        set(${out_var} window PARENT_SCOPE)
    else()
        set(${out_var} unit PARENT_SCOPE)
    endif()
endfunction()
