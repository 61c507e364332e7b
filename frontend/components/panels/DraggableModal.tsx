import { useRef, useState, type ReactNode } from 'react';
import { Modal, type ModalProps } from 'antd';
import { DragOutlined } from '@ant-design/icons';
import Draggable, { type DraggableData, type DraggableEvent } from 'react-draggable';
import { dialogDragBounds, type DragBounds } from './dragBounds';

export interface DraggableModalProps extends Omit<ModalProps, 'title'> {
  title?: ReactNode;
  children?: ReactNode;
  open?: boolean;
}

/** A dialog that can be dragged by its title row and never leaves the visible area. */
export function DraggableModal({ title, children, open, ...rest }: DraggableModalProps) {
  // Only the title row starts a drag, so text in the body stays selectable.
  const [disabled, setDisabled] = useState(true);
  const [bounds, setBounds] = useState<DragBounds>({ left: 0, top: 0, bottom: 0, right: 0 });
  const dragRef = useRef<HTMLDivElement>(null);

  const onStart = (_event: DraggableEvent, data: DraggableData) => {
    const node = dragRef.current;
    if (!node) return;
    const { clientWidth, clientHeight } = document.documentElement;
    setBounds(dialogDragBounds(node.getBoundingClientRect(), { x: data.x, y: data.y }, clientWidth, clientHeight));
  };

  return (
    <Modal
      {...rest}
      open={open}
      title={
        <div
          className="draggable-modal-title"
          style={{ width: '100%', cursor: 'move', display: 'flex', alignItems: 'center' }}
          onMouseOver={() => setDisabled(false)}
          onMouseOut={() => setDisabled(true)}
        >
          <DragOutlined style={{ opacity: 0.45, fontSize: 12, marginRight: 8 }} />
          {title}
        </div>
      }
      modalRender={(modal) => (
        <Draggable disabled={disabled} bounds={bounds} nodeRef={dragRef} onStart={onStart}>
          <div ref={dragRef}>{rest.modalRender ? rest.modalRender(modal) : modal}</div>
        </Draggable>
      )}
    >
      {children}
    </Modal>
  );
}

export default DraggableModal;
