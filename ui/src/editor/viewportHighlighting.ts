// Syntax highlighting of the text on screen, with the marks of the library's own highlighter.
//
// The library's highlighter walks the syntax tree from the document's first block, passing block after
// block until it reaches the screen, and it does so after every change: a key stroke far down a large
// document then costs time in proportion to the text above it (about 4 ms at 1 MB). This one hands the
// same walk a tree cut down to the blocks that reach into the range on screen, found through the
// tree's own grouping of blocks; every block keeps its place and its parent, so the marks are the same.
import { syntaxTree, type HighlightStyle } from '@codemirror/language';
import { RangeSetBuilder, type Extension } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { Tree, type TreeBuffer } from '@lezer/common';
import { highlightTree } from '@lezer/highlight';

/** `tree` with only the outermost named blocks that reach into `from` to `to`, each at its place. */
export function treeAround(tree: Tree, from: number, to: number): Tree {
  const children: (Tree | TreeBuffer)[] = [];
  const positions: number[] = [];
  const collect = (node: Tree, offset: number) => {
    node.children.forEach((child, i) => {
      const start = offset + node.positions[i]!;
      if (start >= to || start + child.length <= from) return;
      // The parser's grouping of blocks: unnamed, so the walk would step through it block by block.
      if (child instanceof Tree && child.type.isAnonymous && child.children.length > 0) collect(child, start);
      else {
        children.push(child);
        positions.push(start);
      }
    });
  };
  collect(tree, 0);
  return new Tree(tree.type, children, positions, tree.length);
}

/** Highlighting of the visible ranges by `style`, for one view. */
export function viewportHighlighting(style: HighlightStyle): Extension {
  const marks = new Map<string, Decoration>();
  const markOf = (classes: string) => {
    let mark = marks.get(classes);
    if (!mark) marks.set(classes, (mark = Decoration.mark({ class: classes })));
    return mark;
  };
  const build = (view: EditorView, tree: Tree): DecorationSet => {
    if (!tree.length) return Decoration.none;
    const builder = new RangeSetBuilder<Decoration>();
    for (const { from, to } of view.visibleRanges) {
      highlightTree(treeAround(tree, from, to), style, (start, end, classes) => builder.add(start, end, markOf(classes)), from, to);
    }
    return builder.finish();
  };

  const plugin = ViewPlugin.fromClass(
    class {
      tree: Tree;
      decorations: DecorationSet;
      /** How far the marks reach: a tree that does not yet reach the screen's end keeps the old marks. */
      decoratedTo: number;

      constructor(view: EditorView) {
        this.tree = syntaxTree(view.state);
        this.decorations = build(view, this.tree);
        this.decoratedTo = view.viewport.to;
      }

      update(update: ViewUpdate) {
        const tree = syntaxTree(update.state);
        const { viewport } = update.view;
        const decoratedTo = update.changes.mapPos(this.decoratedTo, 1);
        if (tree.length < viewport.to && tree.type === this.tree.type && decoratedTo >= viewport.to) {
          this.decorations = this.decorations.map(update.changes);
          this.decoratedTo = decoratedTo;
        } else if (tree !== this.tree || update.viewportChanged) {
          this.tree = tree;
          this.decorations = build(update.view, tree);
          this.decoratedTo = viewport.to;
        }
      }
    },
    { decorations: (highlighter) => highlighter.decorations },
  );
  return [plugin, style.module ? EditorView.styleModule.of(style.module) : []];
}
