// The records the pages receive and send, the names of their enumerations and
// the commands with their arguments are declared twice: by the core (record
// and enum traits, the command table) and by the page module (its types and
// its calls). The record_fields program (tests/pages/record_fields.cpp)
// prints the core's side and is the one list of the records; the TypeScript
// checker reads the page module's; anything on one side only fails here.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import {
  API,
  SymbolFlags,
  TypeFlags,
  type Checker,
  type Project,
  type Type,
} from 'typescript/unstable/sync';
import type { Node } from 'typescript/unstable/ast';
import {
  isCallExpression,
  isIdentifier,
  isObjectLiteralExpression,
  isStringLiteral,
} from 'typescript/unstable/ast/is';

const web = resolve(import.meta.dirname, '..');
// CTest names the program; run by hand, the plain build's.
const PROGRAM =
  process.env.HARNWICK_RECORD_FIELDS ?? resolve(web, '../build/plain/tests/record_fields');

// What a field holds: a record's fields, an enumeration's variant names, or
// null for any other value (and for every command argument).
type Shape = Fields | string[] | null;
interface Fields {
  [name: string]: Shape;
}

interface Core {
  records: Record<string, Fields>;
  commands: Record<string, Fields>;
}

function coreSide(): Core {
  if (!existsSync(PROGRAM)) {
    throw new Error(
      `${PROGRAM} is missing: build it (cmake --build build/plain --target record_fields)`,
    );
  }
  return JSON.parse(execFileSync(PROGRAM, { encoding: 'utf8' })) as Core;
}

// The page module's types, read by the compiler of the page build. Every
// named object type and every enumeration that a shape is taken of is noted,
// so that the types no record reaches can be told.
class PageTypes {
  readonly reachedTypes = new Set<string>();
  readonly reachedEnums = new Set<string>();

  constructor(
    private readonly project: Project,
    private readonly checker: Checker = project.checker,
  ) {}

  exports(file: string): Map<string, Type> {
    const module = this.checker.getSymbolAtLocation(this.sourceFile(file))!;
    return new Map(
      this.checker.getExportsOfModule(module).map((exported) => {
        const symbol =
          exported.flags & SymbolFlags.Alias ? this.checker.getAliasedSymbol(exported) : exported;
        return [exported.name, this.checker.getDeclaredTypeOfSymbol(symbol)];
      }),
    );
  }

  sourceFile(file: string) {
    return this.project.program.getSourceFile(resolve(web, file))!;
  }

  fields(type: Type): Fields {
    const name = type.getSymbol()?.name;
    if (name) this.reachedTypes.add(name);
    const fields: Fields = {};
    for (const property of this.checker.getPropertiesOfType(type)) {
      fields[property.name] = this.shape(this.checker.getTypeOfSymbol(property)!);
    }
    return fields;
  }

  // Looking through null, undefined and lists: a union of text literals is an
  // enumeration; texts, numbers, flags and anything else are null.
  shape(type: Type): Shape {
    const variants = enumVariants(type);
    if (variants) {
      this.reachedEnums.add(enumKey(variants));
      return variants;
    }
    const parts = withoutNull(type);
    if (parts.length !== 1) return null;
    const [part] = parts as [Type];
    if (this.checker.isArrayType(part) && part.isTypeReference()) {
      const [element] = this.checker.getTypeArguments(part);
      return element ? this.shape(element) : null;
    }
    return part.flags & TypeFlags.Object ? this.fields(part) : null;
  }

  // Every invoke(name, {arguments}) in the file: the command's name with its
  // arguments' names.
  commandCalls(file: string): Record<string, Fields> {
    const calls: Record<string, Fields> = {};
    const visit = (node: Node): void => {
      if (isCallExpression(node) && isIdentifier(node.expression)) {
        const [name, args] = node.arguments;
        if (node.expression.text === 'invoke' && name && isStringLiteral(name)) {
          const fields: Fields = {};
          if (args && isObjectLiteralExpression(args)) {
            const type = this.checker.getTypeAtLocation(args)!;
            for (const property of this.checker.getPropertiesOfType(type)) {
              fields[property.name] = null;
            }
          } else if (args) {
            throw new Error(`the arguments of ${name.text} are not written as an object`);
          }
          calls[name.text] = fields;
        }
      }
      node.forEachChild(visit);
    };
    visit(this.sourceFile(file));
    return calls;
  }
}

function withoutNull(type: Type): Type[] {
  return (type.isUnionType() ? type.getTypes() : [type]).filter(
    (part) => !(part.flags & (TypeFlags.Null | TypeFlags.Undefined)),
  );
}

// The names of a union of text literals (null and undefined aside).
function enumVariants(type: Type): string[] | undefined {
  const parts = withoutNull(type);
  const names = parts.flatMap((part) => (part.isStringLiteralType() ? [part.value] : []));
  return parts.length > 0 && names.length === parts.length ? names : undefined;
}

function enumKey(variants: string[]): string {
  return JSON.stringify([...variants].sort());
}

// One line for each field, variant or record on one side only, with its path.
// A command's arguments count as the fields of its record.
function differences(core: Fields, page: Fields, path: string[] = []): string[] {
  const names = [...new Set([...Object.keys(core), ...Object.keys(page)])].sort();
  return names.flatMap((name) => {
    const at = [...path, name].join('.');
    if (!(name in page)) return [`${at}: only on the core's side`];
    if (!(name in core)) return [`${at}: only on the page's side`];
    const [c, p] = [core[name]!, page[name]!];
    if (Array.isArray(c) && Array.isArray(p)) {
      return [
        ...c.filter((v) => !p.includes(v)).map((v) => `${at}: "${v}" only in the core's enum`),
        ...p.filter((v) => !c.includes(v)).map((v) => `${at}: "${v}" only in the page's union`),
      ];
    }
    if (Array.isArray(c) || Array.isArray(p)) {
      return [`${at}: an enumeration on the ${Array.isArray(c) ? "core's" : "page's"} side only`];
    }
    if (c && p) return differences(c, p, [...path, name]);
    if (c || p) return [`${at}: a record on the ${c ? "core's" : "page's"} side only`];
    return [];
  });
}

let core: Core;
let api: API;
let page: PageTypes;
let pageRecords: Record<string, Fields>;

beforeAll(() => {
  core = coreSide();
  api = new API({ cwd: web });
  const project = api
    .updateSnapshot({ openProject: resolve(web, 'tsconfig.json') })
    .getProject(resolve(web, 'tsconfig.json'))!;
  page = new PageTypes(project);
  const exported = page.exports('src/api/index.ts');
  pageRecords = Object.fromEntries(
    Object.keys(core.records).map((name) => {
      const type = exported.get(name);
      if (!type) throw new Error(`the page module has no type ${name}`);
      return [name, page.fields(type)];
    }),
  );
}, 120_000);

afterAll(() => api?.close());

test('the page types and the core records have the same fields and variants', () => {
  expect(differences(core.records, pageRecords)).toEqual([]);
});

test('the pages call the commands of the core with their arguments', () => {
  const calls = page.commandCalls('src/api/commands.ts');
  expect(differences(core.commands, calls)).toEqual([]);
});

test('every record type of the page module is one the core lists or reaches', () => {
  const unreached = [...page.exports('src/api/records.ts')].flatMap(([name, type]) => {
    const variants = enumVariants(type);
    const reached = variants
      ? page.reachedEnums.has(enumKey(variants))
      : page.reachedTypes.has(name);
    return reached ? [] : [name];
  });
  expect(unreached).toEqual([]);
});
