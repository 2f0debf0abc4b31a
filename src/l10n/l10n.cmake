# The message catalogue: C++ sources generated from src/l10n/data by tools/l10n_gen.
# Sets L10N_GENERATED_SOURCES and L10N_INCLUDE_DIR for the domain layer.
set(L10N_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/l10n/data)
set(L10N_OUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/l10n)
set(L10N_INCLUDE_DIR ${L10N_OUT_DIR})
# Accessors are spread over this many files so that no one file grows with the catalogue.
set(L10N_ACCESSOR_FILES 4)

# The data: the root module and one module per direct sub-folder (schema.json + five languages).
file(GLOB L10N_DATA_FILES CONFIGURE_DEPENDS ${L10N_DATA_DIR}/*.json ${L10N_DATA_DIR}/*/*.json)
set(L10N_GENERATED_SOURCES ${L10N_OUT_DIR}/app_localizations_classes.cc)
foreach(lang ar en fa ru tr)
  list(APPEND L10N_GENERATED_SOURCES ${L10N_OUT_DIR}/messages_${lang}.cc)
endforeach()
math(EXPR L10N_LAST_ACCESSOR_FILE "${L10N_ACCESSOR_FILES} - 1")
foreach(i RANGE ${L10N_LAST_ACCESSOR_FILE})
  list(APPEND L10N_GENERATED_SOURCES ${L10N_OUT_DIR}/accessors_${i}.cc)
endforeach()

add_custom_command(
  OUTPUT ${L10N_OUT_DIR}/l10n/app_localizations.h ${L10N_GENERATED_SOURCES}
  COMMAND corvanta_l10n_gen --data ${L10N_DATA_DIR} --out ${L10N_OUT_DIR} --accessor-files ${L10N_ACCESSOR_FILES}
  DEPENDS corvanta_l10n_gen ${L10N_DATA_FILES}
  COMMENT "Generating the message catalogue"
  VERBATIM)
list(APPEND L10N_GENERATED_SOURCES ${L10N_OUT_DIR}/l10n/app_localizations.h)
