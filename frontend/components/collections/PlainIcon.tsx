import type { AbstractNode, IconDefinition } from '@ant-design/icons-svg/lib/types';
import DownOutlinedSvg from '@ant-design/icons-svg/es/asn/DownOutlined';
import FileOutlinedSvg from '@ant-design/icons-svg/es/asn/FileOutlined';
import FolderOutlinedSvg from '@ant-design/icons-svg/es/asn/FolderOutlined';
import MoreOutlinedSvg from '@ant-design/icons-svg/es/asn/MoreOutlined';
import RightOutlinedSvg from '@ant-design/icons-svg/es/asn/RightOutlined';
import StarFilledSvg from '@ant-design/icons-svg/es/asn/StarFilled';
import StarOutlinedSvg from '@ant-design/icons-svg/es/asn/StarOutlined';

// The icon set's shapes drawn as plain SVG: the icon components insert their style sheet from an
// effect per instance, which costs a great deal across the thousands of rows of a large folder.

export const TREE_ICONS = {
  down: DownOutlinedSvg,
  file: FileOutlinedSvg,
  folder: FolderOutlinedSvg,
  more: MoreOutlinedSvg,
  right: RightOutlinedSvg,
  starFilled: StarFilledSvg,
  star: StarOutlinedSvg,
} satisfies Record<string, IconDefinition>;

export function PlainIcon({ icon, color }: { icon: IconDefinition; color?: string }) {
  const node = icon.icon as AbstractNode;
  return (
    <span className="anticon" role="img" aria-hidden="true" style={color ? { color } : undefined}>
      <svg viewBox={node.attrs.viewBox as string} width="1em" height="1em" fill="currentColor" focusable="false">
        {(node.children ?? []).map((child, i) => (
          <path key={i} d={child.attrs.d as string} />
        ))}
      </svg>
    </span>
  );
}
