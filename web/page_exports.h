// How the page's module meets the page's script: an export is a function the script calls by the
// name given; an import is a function of the object that the script gives as "page".
#pragma once

#define PAGE_EXPORT(name) extern "C" __attribute__((used, export_name(#name)))
#define PAGE_IMPORT(name) extern "C" __attribute__((import_module("page"), import_name(#name)))
