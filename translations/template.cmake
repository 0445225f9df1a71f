# Runs lupdate over the product's folders into the translation template:
#   cmake -DLUPDATE=<lupdate> -DSOURCE_DIR=<tree> -DTEMPLATE=<ts file> [-DCHECK_DIR=<folder>] -P template.cmake
# Without CHECK_DIR the template is updated in place. With it, a copy in CHECK_DIR is updated
# instead, and the run fails when the copy differs from the template, that is when a text changed
# without a new template. Either way a warning of lupdate fails the run: it means a tr() that
# lupdate files under another context than the program looks it up in (a class without Q_OBJECT).
set(folders core theme providers guide sources player library ui app)
# No source locations: the template changes only when a text does, not with every edit nearby.
set(options -I ${SOURCE_DIR} -locations none -no-obsolete -silent)

set(target ${TEMPLATE})
if(DEFINED CHECK_DIR)
    file(MAKE_DIRECTORY ${CHECK_DIR})
    get_filename_component(name ${TEMPLATE} NAME)
    set(target ${CHECK_DIR}/${name})
    file(COPY_FILE ${TEMPLATE} ${target})
endif()

execute_process(COMMAND ${LUPDATE} ${options} ${folders} -ts ${target}
                WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE status
                ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "lupdate failed or warned:\n${warnings}")
endif()

if(DEFINED CHECK_DIR)
    # The differences go to the output as they are.
    execute_process(COMMAND diff -u ${TEMPLATE} ${target} RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        message(FATAL_ERROR "The translation template is out of date: build the target translation_template")
    endif()
endif()
