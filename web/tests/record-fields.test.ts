// The records the pages receive and send are declared twice: by the core's
// record traits and by the page module's types. The record_fields program
// (tests/pages/record_fields.cpp) prints the traits' field names; the
// TypeScript checker reads the types' property names; a field on one side
// only fails here.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { expect, test } from 'vitest';
import { API, SymbolFlags, TypeFlags, type Checker, type Type } from 'typescript/unstable/sync';

const web = resolve(import.meta.dirname, '..');
// CTest names the program; run by hand, the plain build's.
const PROGRAM =
  process.env.HARNWICK_RECORD_FIELDS ?? resolve(web, '../build/plain/tests/record_fields');

// Field name to the fields of the record it holds, or null for any other value.
interface Fields {
  [name: string]: Fields | null;
}

function coreRecords(): Record<string, Fields> {
  if (!existsSync(PROGRAM)) {
    throw new Error(
      `${PROGRAM} is missing: build it (cmake --build build/plain --target record_fields)`,
    );
  }
  return JSON.parse(execFileSync(PROGRAM, { encoding: 'utf8' })) as Record<string, Fields>;
}

// The object type a property holds, looking through null, undefined and
// lists; none for texts, numbers, flags and unions of names.
function heldObject(checker: Checker, type: Type): Type | undefined {
  const parts = (type.isUnionType() ? type.getTypes() : [type]).filter(
    (part) => !(part.flags & (TypeFlags.Null | TypeFlags.Undefined)),
  );
  if (parts.length !== 1) return undefined;
  const [part] = parts as [Type];
  if (checker.isArrayType(part) && part.isTypeReference()) {
    const [element] = checker.getTypeArguments(part);
    return element && heldObject(checker, element);
  }
  return part.flags & TypeFlags.Object ? part : undefined;
}

function pageFields(checker: Checker, type: Type): Fields {
  const fields: Fields = {};
  for (const property of checker.getPropertiesOfType(type)) {
    const held = heldObject(checker, checker.getTypeOfSymbol(property)!);
    fields[property.name] = held ? pageFields(checker, held) : null;
  }
  return fields;
}

// The named types of the page module, read by the compiler of the page build.
function pageRecords(names: string[]): Record<string, Fields> {
  const api = new API({ cwd: web });
  try {
    const project = api
      .updateSnapshot({ openProject: resolve(web, 'tsconfig.json') })
      .getProject(resolve(web, 'tsconfig.json'))!;
    const checker = project.checker;
    const module = checker.getSymbolAtLocation(
      project.program.getSourceFile(resolve(web, 'src/api/index.ts'))!,
    )!;
    const exported = new Map(checker.getExportsOfModule(module).map((s) => [s.name, s]));
    const records: Record<string, Fields> = {};
    for (const name of names) {
      let symbol = exported.get(name);
      if (!symbol) throw new Error(`the page module has no type ${name}`);
      if (symbol.flags & SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol);
      records[name] = pageFields(checker, checker.getDeclaredTypeOfSymbol(symbol));
    }
    return records;
  } finally {
    api.close();
  }
}

// One line for each field on one side only, with its path.
function differences(core: Fields, page: Fields, path: string[] = []): string[] {
  const names = [...new Set([...Object.keys(core), ...Object.keys(page)])].sort();
  return names.flatMap((name) => {
    const at = [...path, name].join('.');
    if (!(name in page)) return [`${at}: only in the core's record`];
    if (!(name in core)) return [`${at}: only in the page type`];
    const [c, p] = [core[name], page[name]];
    if (c && p) return differences(c, p, [...path, name]);
    if (c || p) return [`${at}: a record on the ${c ? "core's" : "page's"} side only`];
    return [];
  });
}

test('the page types and the core records have the same fields', { timeout: 120_000 }, () => {
  const core = coreRecords();
  expect(differences(core, pageRecords(Object.keys(core)))).toEqual([]);
});
